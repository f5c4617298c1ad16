#pragma once

namespace ostrel::shell {

// Starts the accessory application: no main window, an icon in the tray.
class ProgramEntry final {
public:
    ProgramEntry() = delete;
    static int run(int argc, char **argv);
};

} // namespace ostrel::shell
