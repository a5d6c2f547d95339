#include <gtest/gtest.h>

#include "core/errors.h"
#include "web/bind_address.h"

using namespace nembra;

TEST(BindAddress, EveryAddressUnlessOneIPv4AddressIsNamed) {
    EXPECT_EQ(bindAddress(""), std::nullopt);
    EXPECT_EQ(bindAddress("   "), std::nullopt);
    EXPECT_EQ(bindAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(bindAddress(" 192.168.1.20 "), "192.168.1.20");
    for (const char* wrong : {"localhost", "10.0.0.300", "10.0.0", "::1", "10.0.0.1:500", "0x7f.0.0.1"})
        EXPECT_THROW(bindAddress(wrong), NetworkError) << wrong;
}
