#pragma once

namespace sb {
class Engine;
}

namespace sb::client {

// Makes the engine sync the event log's changes at the end of every frame (once per engine).
void syncEventLogAtFrameEnd(Engine& engine);

} // namespace sb::client
