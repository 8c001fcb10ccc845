// The table of internet handles.

#include "platform/gtk/internet_handles.h"

#include <utility>

namespace miravue::platform::curl_backend {

InternetHandle HandleTable::Add(std::unique_ptr<InternetObject> object) {
    std::lock_guard lock(mutex_);
    InternetHandle handle = object.get();
    objects_.emplace(handle, std::move(object));
    return handle;
}

bool HandleTable::Remove(InternetHandle handle) {
    // Declared before the lock, so that the object is destroyed after it is released.
    std::unique_ptr<InternetObject> doomed;
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) {
        return false;
    }
    doomed = std::move(it->second);
    objects_.erase(it);
    return true;
}

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace miravue::platform::curl_backend
