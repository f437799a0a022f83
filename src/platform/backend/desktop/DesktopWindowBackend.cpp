/*
 * Connects the backend's window and sound factories to their SDL classes; ownership of the opened
 * object passes to the caller.
 */
#include "platform/backend/Backend.h"
#include "platform/backend/desktop/SdlAudio.h"
#include "platform/backend/desktop/SdlWindow.h"

namespace sb::backend {

std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error) {
    return SdlWindow::open(options, error);
}

std::unique_ptr<AudioBackend> openAudio(std::string& error) {
    return SdlAudioBackend::open(error);
}

} // namespace sb::backend
