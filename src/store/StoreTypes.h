#pragma once

namespace sb {

class Registry;

// Registers the store's records, enumerations and component types with their designer fields
// and bindable operations.
void registerStoreTypes(Registry& r);

} // namespace sb
