/*
 * Wires an ActionRunner to in-memory stores and silent telemetry, with neither an options window
 * nor sounds.
 */
#include "headlessrunner.h"

#include "telemetry/referencecode.h"

namespace ostrel::run {

QString HeadlessRunner::QuietTelemetry::reportError(const QString &, const QString &)
{
    return telemetry::ReferenceCode::make();
}

// The runner points at its sibling members, so `m_runner` must stay declared last: built after
// them and destroyed before them.
HeadlessRunner::HeadlessRunner(std::function<actions::OutputPlanner()> planner, actions::ActionRegistry *registry)
    : m_recents(m_preferences)
    , m_toast({}, m_scheduler)
    , m_runner({
          .toast = &m_toast,
          .recents = &m_recents,
          .preferences = &m_preferences,
          .telemetry = &m_telemetry,
          .planner = std::move(planner),
          .options = nullptr,
          .playSound = {},
          .registry = registry,
          .scheduler = &m_scheduler,
      })
{
}

} // namespace ostrel::run
