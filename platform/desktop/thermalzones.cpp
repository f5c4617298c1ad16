/*
 * Turns the kernel's thermal files into one heat level by taking a maximum twice, over a zone's
 * reached trip points and then over the zones. Both maxima rely on `ThermalState` being declared
 * from coolest to hottest. Trip files that cannot be read are passed over, so they never raise the
 * level.
 */
#include "thermalzones.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace ostrel::desktop {
namespace {

std::optional<qint64> readNumber(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = file.read(64).trimmed().toLongLong(&ok);
    // A file without a number gives nothing, which keeps it apart from a real reading of 0.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString readWord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.read(64).trimmed());
}

std::optional<ThermalState> stateForTrip(const QString &type)
{
    if (type == u"critical") {
        return ThermalState::critical;
    }
    if (type == u"hot" || type == u"passive") {
        return ThermalState::serious;
    }
    if (type == u"active") {
        return ThermalState::fair;
    }
    // A trip of any other type has no bearing on the level.
    return std::nullopt;
}

ThermalState zoneState(const QDir &zone)
{
    const std::optional<qint64> temperature = readNumber(zone.filePath(QStringLiteral("temp")));
    if (!temperature) {
        return ThermalState::nominal;
    }
    ThermalState state = ThermalState::nominal;
    const QStringList trips
        = zone.entryList({ QStringLiteral("trip_point_*_temp") }, QDir::Files | QDir::System | QDir::Readable);
    for (const QString &tripFile : trips) {
        const std::optional<qint64> trip = readNumber(zone.filePath(tripFile));
        // Both values are in thousandths of a degree: at 85000, a passive trip at 80000 counts and
        // a critical one at 100000 does not, so the zone is serious.
        if (!trip || *trip <= 0 || *temperature < *trip) {
            continue;
        }
        // "trip_point_0_temp" loses its last four letters and becomes "trip_point_0_type".
        const QString typeFile = tripFile.chopped(4) + QStringLiteral("type");
        if (const auto tripState = stateForTrip(readWord(zone.filePath(typeFile)))) {
            state = std::max(state, *tripState);
        }
    }
    return state;
}

} // namespace

std::optional<ThermalState> readThermalZones(const QString &root)
{
    const QDir dir(root);
    ThermalState state = ThermalState::nominal;
    const QStringList zones = dir.entryList({ QStringLiteral("thermal_zone*") }, QDir::Dirs | QDir::NoDotAndDotDot);
    if (zones.isEmpty()) {
        return std::nullopt;
    }
    for (const QString &zone : zones) {
        state = std::max(state, zoneState(QDir(dir.filePath(zone))));
    }
    return state;
}

} // namespace ostrel::desktop
