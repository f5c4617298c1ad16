#pragma once

namespace ostrel::shell {

// What the settings store asks of the floating orb: after every assignment of
// the orb switch or its hot key, show or hide the orb by the switch and
// register the stored hot key again. The orb controller implements it and is
// installed at launch; until then this does nothing.
class OrbSettingsTarget {
public:
    virtual ~OrbSettingsTarget() = default;
    virtual void applySettings() { }
};

// What the settings store asks of the downloads centre: after every assignment
// of clipboard watching, start or stop watching the clipboard by the new
// value. The downloads centre implements it and is installed at launch; until
// then this does nothing.
class ClipboardWatchTarget {
public:
    virtual ~ClipboardWatchTarget() = default;
    virtual void watchClipboard() { }
};

} // namespace ostrel::shell
