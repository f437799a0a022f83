/*
 * Connects the backend's window and audio factories to their browser implementations, passing each
 * result and error text straight through.
 */
#include "platform/backend/Backend.h"
#include "platform/backend/web/CanvasWindow.h"
#include "platform/backend/web/WebAudio.h"

namespace sb::backend {

std::unique_ptr<Window> openWindow(const WindowOptions& options, std::string& error) {
    return CanvasWindow::open(options, error);
}

std::unique_ptr<AudioBackend> openAudio(std::string& error) {
    return WebAudio::open(error);
}

} // namespace sb::backend
