#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace quillomar::testing {

// Runs `body`, expecting it to throw an `Error`, and gives that error. When it throws something
// else or nothing, the test fails and the result is empty (`.value()` on it then ends the test).
template <class Error, class Body>
std::optional<Error> errorOf(Body&& body) {
    try {
        body();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error was thrown: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error was thrown";
    return std::nullopt;
}

} // namespace quillomar::testing
