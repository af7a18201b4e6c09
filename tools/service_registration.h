// The service's entry in the registry hive, as a setup program makes it: a
// key of the service's name under the Services key of the current control
// set. SYSTEM\Select\Current names that set; where it is missing it is
// seeded with 1, as a fresh system has it.
#pragma once

#include <string>

namespace service_manager {

// True when the service's key exists afterwards; `error` says why not.
bool RegisterService(const std::u16string& name, std::string& error);
// True when the key is gone afterwards, also when there was none.
bool UnregisterService(const std::u16string& name, std::string& error);

}  // namespace service_manager
