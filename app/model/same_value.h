#pragma once

#include <memory>

namespace quillomar::app {

// Equal when both point at the same object, or at equal values.
template <class T>
bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

} // namespace quillomar::app
