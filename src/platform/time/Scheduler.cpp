/*
 * Keeps one list of entries, each a suspended coroutine or a delayed function, and runs those
 * whose wait is over when runDue and runEndOfFrame are called. A routine's step runs through
 * guard_, after which schedule moves its next wait from the promise into the entry. Steps may call
 * back into the scheduler, so stopping an entry marks it done, and compact destroys and erases it
 * once no walk is in progress.
 */
#include "platform/time/Scheduler.h"

#include "platform/time/Time.h"

#include <algorithm>

namespace sb {

Scheduler::~Scheduler() {
    clear();
}

void Scheduler::clear() {
    // A coroutine handle does not free its frame when it goes away, so the frames are destroyed
    // before the entries are dropped.
    for (auto& e : entries_) {
        if (e.routine) e.routine.destroy();
    }
    entries_.clear();
}

void Scheduler::start(Component& owner, Routine routine) {
    // From here the entry owns the coroutine frame, and compact or clear destroys it.
    Routine::Handle h = routine.release();
    if (!h) return;
    entries_.push_back(Entry{&owner, h, {}, {}, WaitKind::None, 0.0, time_->frameCount, false});
    const std::size_t index = entries_.size() - 1;
    // A raised walking_ stops compact from erasing, so index stays right and the frame stays alive
    // even if the routine stops itself during its first stretch.
    ++walking_;
    resume(entries_[index]);
    // resume may have grown the list; look the entry up again by index
    schedule(entries_[index]);
    --walking_;
    compact();
}

void Scheduler::invoke(Component& owner, std::function<void()> fn, float delay, std::string_view tag) {
    Entry e;
    e.owner = &owner;
    e.call = std::move(fn);
    e.tag = std::string(tag);
    e.kind = WaitKind::GameSeconds;
    // At game time 10.0 a delay of 0.5 gives 10.5. Even a delay of 0 waits for a later frame,
    // because due refuses the frame stored below.
    e.until = time_->time + static_cast<double>(delay);
    e.frame = time_->frameCount;
    entries_.push_back(std::move(e));
}

void Scheduler::cancelInvoke(const Component& owner, std::string_view tag) {
    for (auto& e : entries_) {
        // An empty tag matches all delayed calls of the owner; routines are left alone.
        if (e.owner == &owner && !e.routine && (tag.empty() || e.tag == tag)) e.done = true;
    }
    compact();
}

bool Scheduler::isInvoking(const Component& owner, std::string_view tag) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.owner == &owner && !e.done && !e.routine && (tag.empty() || e.tag == tag);
    });
}

void Scheduler::stopAll(const Component& owner) {
    for (auto& e : entries_) {
        if (e.owner == &owner) e.done = true;
    }
    compact();
}

std::size_t Scheduler::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.done; }));
}

void Scheduler::resume(Entry& e) {
    // Owner and handle are copied out first, since the step may start another entry and reallocate
    // the list under e.
    Component& owner = *e.owner;
    Routine::Handle h = e.routine;
    guard_(owner, "routine", [&] {
        h.resume();
        // The promise catches what the routine throws, so resume returns normally; rethrowing here
        // lets the guard see the failure.
        if (h.promise().error) {
            auto err = std::exchange(h.promise().error, nullptr);
            std::rethrow_exception(err);
        }
    });
}

void Scheduler::schedule(Entry& e) {
    if (e.done) return;
    // A routine that returned or threw rests at its final suspension, where done() is true.
    if (!e.routine || e.routine.done()) {
        e.done = true;
        return;
    }
    auto& p = e.routine.promise();
    const Time& t = *time_;
    e.kind = p.wait;
    e.frame = t.frameCount;
    switch (p.wait) {
    case WaitKind::GameSeconds:
        e.until = t.time + static_cast<double>(p.seconds);
        break;
    case WaitKind::RealSeconds:
        e.until = t.unscaledTime + static_cast<double>(p.seconds);
        break;
    case WaitKind::NextFrame:
    case WaitKind::EndOfFrame:
        break;
    case WaitKind::None:
        e.kind = WaitKind::NextFrame;
        break; // a bare suspension waits a frame
    }
    // Cleared so that a later suspension that sets no wait is not taken for a repeat of this one.
    p.wait = WaitKind::None;
}

bool Scheduler::due(const Entry& e) const {
    if (e.done) return false;
    const Time& t = *time_;
    if (t.frameCount <= e.frame) return false; // never in the frame the wait began
    switch (e.kind) {
    case WaitKind::GameSeconds:
        return t.time >= e.until;
    case WaitKind::RealSeconds:
        return t.unscaledTime >= e.until;
    case WaitKind::NextFrame:
        return true;
    // These waits are left to runEndOfFrame.
    case WaitKind::EndOfFrame:
    case WaitKind::None:
        return false;
    }
    return false;
}

void Scheduler::finish(Entry& e) {
    e.done = true;
}

void Scheduler::runDue() {
    ++walking_;
    // The count is fixed up front, so entries added by a step wait for a later pass. Entries are
    // indexed afresh after each step because the list may have moved.
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!due(entries_[i])) continue;
        if (entries_[i].routine) {
            resume(entries_[i]);
            schedule(entries_[i]);
        } else {
            // Marked done and moved out before the call, so the function may invoke itself again
            // under the same tag without touching this entry.
            entries_[i].done = true;
            auto fn = std::move(entries_[i].call);
            Component& owner = *entries_[i].owner;
            guard_(owner, "delayed call", [&] { fn(); });
        }
    }
    --walking_;
    compact();
}

void Scheduler::runEndOfFrame() {
    ++walking_;
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        // The stored frame is not checked, so a wait begun earlier in this frame ends in this
        // frame.
        if (e.done || !e.routine || e.kind != WaitKind::EndOfFrame) continue;
        resume(entries_[i]);
        schedule(entries_[i]);
        // a routine that waits for the end of the frame again resumes in the next frame
        if (entries_[i].kind == WaitKind::EndOfFrame) entries_[i].frame = time_->frameCount;
    }
    --walking_;
    compact();
}

void Scheduler::compact() {
    // Walks nest: a routine resumed by runDue that starts another takes walking_ from 1 to 2 and
    // back to 1, and the outer walk does the erasing.
    if (walking_ > 0) return;
    for (auto& e : entries_) {
        if (e.done && e.routine) {
            e.routine.destroy();
            e.routine = {};
        }
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.done; }),
                   entries_.end());
}

} // namespace sb
