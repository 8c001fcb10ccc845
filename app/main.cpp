#include "app/frame.h"
#include "app/main_window.h"
#include "app/wiring.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
    miravue::platform::ReadCommandLine(argc, argv);
    return miravue::RunFrame(miravue::MainWindowDescription(), miravue::ProgramRoutines());
}
