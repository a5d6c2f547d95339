/*
 * Checks the text of the fatal error box. describeError keeps the exception's class name and
 * message. applicationErrorText adds the module and a final period, and settingKeyLine names the
 * settings key carried by a ConvertError.
 */
#include <gtest/gtest.h>

#include "app/fatal_error.h"
#include "core/errors.h"

using namespace nembra;

TEST(ApplicationError, TextNamesClassModuleAndMessage) {
    auto error = describeError(std::make_exception_ptr(ConvertError("'a' is not a valid integer value")));
    EXPECT_EQ(applicationErrorText(error, "nembra"),
              "Exception ConvertError in module nembra.\r\n'a' is not a valid integer value.\r\n");
    int dummy;
    // Given an address, the text gains " at 0x" and the address after the module name.
    auto withAddress = applicationErrorText({"FileError", "disk full."}, "nembra", &dummy);
    EXPECT_NE(withAddress.find(" at 0x"), std::string::npos);
    EXPECT_TRUE(withAddress.ends_with(".\r\ndisk full.\r\n"));
}

TEST(ApplicationError, StandardExceptionsKeepTheirClassName) {
    auto error = describeError(std::make_exception_ptr(std::out_of_range("index")));
    EXPECT_EQ(error.className, "std::out_of_range");
    EXPECT_EQ(error.message, "index");
}

TEST(ApplicationError, ASettingsValueIsNamedInALineOfItsOwn) {
    EXPECT_EQ(settingKeyLine(std::make_exception_ptr(ConvertError("'' is not a valid integer value", "checkS"))),
              "settings.ini: the value of checkS is wrong: '' is not a valid integer value");
    // A ConvertError with no key, or any other exception, gives an empty line.
    EXPECT_EQ(settingKeyLine(std::make_exception_ptr(ConvertError("'a' is not a valid integer value"))), "");
    EXPECT_EQ(settingKeyLine(std::make_exception_ptr(std::runtime_error("other"))), "");
}
