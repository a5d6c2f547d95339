/*
 * Renders the HTML section on the evening frost forecast, with its degrees in °C or °F.
 * tonightLine picks one of three sentences: tonight's outlook is not made yet, it was decided by
 * the table before there was a fit, or it is a predicted minimum with its spread. With a skill,
 * skillPart adds the fit's errors and a table of how often the fit and the 13:00/21:00 table were
 * right. Without one, a note compares the stored nights with kFrostFitMinimumNights. The file also
 * turns the two setting strings into FrostSettings and names the sensor whose dew point is used.
 */
#include "history/frost_section.h"

#include <cstdio>

#include "core/hundredths.h"
#include "core/sensor_settings.h"
#include "weather/alert_rules.h"

namespace nembra {

namespace {

std::string hoursAndMinutes(int minute) {
    char text[8];
    // The hour wraps past midnight: minute 1500 gives "01:00".
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

// An error is a difference: in °F it scales but does not shift.
std::string spread(double celsius, Unit unit) {
    char text[16];
    // A difference is multiplied by 1.8 with no offset of 32: 0.5 °C becomes "0.9".
    std::snprintf(text, sizeof text, "%.1f", unit == Unit::fahrenheit ? celsius * 1.8 : celsius);
    return std::string("± ") + text + "°";
}

// In °C rounded as the alerts' texts round it, so that both say the same.
std::string centiDegrees(std::int32_t centi, Unit unit) {
    // The limit and prediction are hundredths of °C; in °F they go through meanDegrees as degrees
    // Celsius.
    return unit == Unit::celsius ? tenthsText(centi) + "°" : meanDegrees(centi / 100.0, unit);
}

std::string tonightLine(const FrostPageData& data, Unit unit) {
    const auto& tonight = data.tonight;
    // Without an outlook, the line says when it will come.
    if (!tonight)
        return "<p class=\"muted\">Прогноз минимума на эту ночь — после " +
               hoursAndMinutes(data.settings.eveningMinute) + ".</p>";
    if (!tonight->predictedCenti)  // before the fit: the table's verdict
        return std::string("<p class=\"muted\">Этой ночью решает таблица: ") +
               (tonight->frost ? "заморозок ожидается" : "заморозка не ожидается") + ".</p>";
    std::string line = "<p>Минимум этой ночи по прогнозу: " + centiDegrees(*tonight->predictedCenti, unit);
    // The spread is shown only when the outlook has an error.
    if (tonight->errorCenti) line += " (" + spread(*tonight->errorCenti / 100.0, unit) + ")";
    return line + (tonight->frost ? ", заморозок ожидается" : ", заморозка не ожидается") + ".</p>";
}

std::string scoreRow(const char* method, const ForecastScore& score) {
    const std::string rate =
        score.nights == 0 ? "—" : std::to_string((score.hits * 200 + score.nights) / (2 * score.nights)) + " %";
    return std::string("<tr><td>") + method + "</td><td>" + std::to_string(score.nights) + "</td><td>" +
           std::to_string(score.hits) + "</td><td>" + rate + "</td></tr>";
}

std::string skillPart(const FrostSkill& skill, const FrostPageData& data, Unit unit) {
    const FrostFit& fit = skill.fit;
    return "<p>Подгонка по " + std::to_string(fit.nights) + " ночам, " +
           (fit.usesDewPoint ? "с точкой росы" : "без точки росы") + ": ошибка " + spread(fit.rmse, unit) +
           ", на ночах вне подгонки " + spread(skill.leaveOneOutRmse, unit) +
           ".</p><div class=\"scroll\"><table class=\"ext\"><tr><th>Метод</th><th>Ночей</th><th>Оправдался</th>"
           "<th>Доля</th></tr>" +
           scoreRow("по вечерам (подгонка)", skill.fitScore) + scoreRow("по таблице 13:00/21:00", skill.tableScore) +
           "</table></div><p class=\"muted\">Заморозок — ночной минимум не выше " +
           centiDegrees(data.settings.limitCenti, unit) +
           "; каждая ночь подгонки предсказана подгонкой по остальным ночам.</p>";
}

}  // namespace

std::string frostForecastSection(const FrostPageData& data, Unit unit) {
    std::string out = "<section id=\"frost-forecast\"><h2>Заморозки: прогноз по вечерам</h2>" + tonightLine(data, unit);
    if (data.skill)
        out += skillPart(*data.skill, data, unit);
    else
        out += "<p class=\"muted\">Пока нет " + std::to_string(kFrostFitMinimumNights) +
               " ночей, решает таблица 13:00/21:00; сохранено ночей: " + std::to_string(data.storedNights) + ".</p>";
    return out + "</section>";
}

std::string dewPointSensorOf(const SensorList& sensors) {
    const SensorReading* shown = shownSensor(sensors);
    // The result is empty when no sensor is shown or the shown one has no dew point.
    return shown && shown->centiDewPoint ? shown->name : std::string();
}

FrostSettings frostSettingsOf(const std::string& eveningTime, const std::string& below) {
    FrostSettings settings;
    // A time that does not convert keeps the default evening minute.
    if (const auto minute = minuteOfDay(eveningTime)) settings.eveningMinute = *minute;
    // A limit that does not parse as hundredths keeps the default of 200.
    if (const auto limit = parseHundredths(below)) settings.limitCenti = *limit;
    return settings;
}

}  // namespace nembra
