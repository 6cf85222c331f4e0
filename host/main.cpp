#include "run_host.h"
#include "utils.h"
#include "win32/win32.h"

#ifndef _WIN32
#include "win32/win32_startup.h"
#endif

int wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    // Write to the console the program was started from; open one of its own only when
    // started under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    fenra::Project project(QStringLiteral("data"));
    QStringList arguments;
    for (const std::string &argument : ProgramArguments())
        arguments << QString::fromStdString(argument);
    project.setEntrypointArguments(arguments);
    return RunHost(project);
}

#ifndef _WIN32
int main(int argc, char **argv)
{
    return tavro::win32::runWinMain(argc, argv, wWinMain);
}
#endif
