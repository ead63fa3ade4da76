#pragma once

// The process's time zone set for a while, as after a trip with the computer.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quillomar::testing {

// Sets TZ (then tzset) for its life and puts the old value back. Only while no other thread of
// the program reads the zone: libmtp reads it when it turns a phone's dates into instants, so no
// phone session may run meanwhile.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace quillomar::testing
