/*
 * Delivers each event synchronously to the listeners registered for its type, in the order they
 * subscribed.
 */
#include "event_bus.h"

#include <algorithm>

namespace quibbet {

EventBus& EventBus::instance() {
    static EventBus bus;
    return bus;
}

void EventBus::unsubscribe(int id) {
    // An id does not tell its event type, so the lists of all types are searched.
    for (auto& [type, listeners] : m_listeners) {
        std::erase_if(listeners, [id](const Listener& l) { return l.id == id; });
    }
}

void EventBus::dispatch(std::type_index type, const std::any& event) {
    auto found = m_listeners.find(type);
    if (found == m_listeners.end()) {
        return;
    }
    std::erase_if(found->second, [](const Listener& l) { return l.context.isNull(); });
    // A listener may subscribe or unsubscribe while being called: walk a copy,
    // and skip the ones removed meanwhile.
    const std::vector<Listener> snapshot = found->second;
    for (const Listener& listener : snapshot) {
        // Looked up afresh for each listener, since the previous call may have changed the list or
        // cleared the whole map. Listeners added during the dispatch wait for the next event.
        const auto& current = m_listeners[type];
        const bool stillThere = std::any_of(current.begin(), current.end(),
                                            [&](const Listener& l) { return l.id == listener.id; });
        if (stillThere && !listener.context.isNull()) {
            listener.call(event);
        }
    }
}

}  // namespace quibbet
