#include "app/model/destination_probe.h"

#include "platform/thread_name.h"

#include <utility>

namespace quillomar::app {

namespace {

// `later` replacing `earlier` while it waits: later's folder and drive, keeping what earlier
// asked for besides.
DestinationQuestion merged(DestinationQuestion earlier, DestinationQuestion later) {
    later.forStart = later.forStart || earlier.forStart;
    if (!later.phoneFolder) later.phoneFolder = std::move(earlier.phoneFolder);
    if (!later.candidates) {
        later.candidates = std::move(earlier.candidates);
        later.layout = std::move(earlier.layout);
        later.layoutKind = earlier.layoutKind;
    }
    if (later.generation == earlier.generation) later.resolveBookmark = later.resolveBookmark || earlier.resolveBookmark;
    return later;
}

} // namespace

DestinationProbe::DestinationProbe(Reader read, Answer answer) {
    thread_ = std::thread([state = state_, read = std::move(read), answer = std::move(answer)] {
        setCurrentThreadName("destination");
        run(state, read, answer);
    });
}

DestinationProbe::~DestinationProbe() {
    bool busy = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->waiting.reset();
        busy = state_->askedAt.has_value();
    }
    state_->changed.notify_all();
    // An idle thread ends at once. One kept by a drive that does not answer is never waited for:
    // it holds nothing of the probe's but the shared state, and ends once the drive answers.
    if (busy) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

std::uint64_t DestinationProbe::ask(DestinationQuestion question) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(state_->mutex);
        number = ++state_->lastNumber;
        question.number = number;
        const auto now = std::chrono::steady_clock::now();
        if (state_->waiting) {
            state_->waiting = merged(std::move(*state_->waiting), std::move(question));
        } else {
            state_->waiting = std::move(question);
            state_->waitingAskedAt = now;
        }
        if (!state_->askedAt) state_->askedAt = now;
    }
    state_->changed.notify_all();
    return number;
}

std::optional<std::chrono::steady_clock::time_point> DestinationProbe::busySince() const {
    std::lock_guard lock(state_->mutex);
    return state_->askedAt;
}

void DestinationProbe::run(const std::shared_ptr<State>& state, const Reader& read, const Answer& answer) {
    for (;;) {
        DestinationQuestion question;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->stopping || state->waiting.has_value(); });
            if (state->stopping) return;
            question = std::move(*state->waiting);
            state->waiting.reset();
        }
        DestinationReading reading = read(question);
        {
            std::lock_guard lock(state->mutex);
            if (state->stopping) return;
            // A question asked meanwhile has waited since it was asked.
            if (state->waiting) {
                state->askedAt = state->waitingAskedAt;
            } else {
                state->askedAt.reset();
            }
        }
        answer(std::move(reading));
    }
}

} // namespace quillomar::app
