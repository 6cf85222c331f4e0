#pragma once

// Shared between the files of the Linux windowing layer.
namespace tavro::win32 {

// Ends the wait of GetMessageW so that it returns the message just posted.
void wakeMessageLoop();

} // namespace tavro::win32
