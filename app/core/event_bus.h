#pragma once

#include <QObject>
#include <QPointer>
#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <vector>

namespace quibbet {

// A process-wide broadcast of typed events without replay: a listener receives
// every event of its type sent after it subscribed, and nothing sent before.
// A listener is tied to a context object and goes away with it.
class EventBus {
public:
    static EventBus& instance();

    template <typename Event>
    int subscribe(QObject* context, std::function<void(const Event&)> listener) {
        const int id = ++m_lastId;
        m_listeners[std::type_index(typeid(Event))].push_back(
            {id, QPointer<QObject>(context), [listener = std::move(listener)](const std::any& event) {
                 listener(std::any_cast<const Event&>(event));
             }});
        return id;
    }

    void unsubscribe(int id);

    template <typename Event>
    void send(const Event& event) {
        dispatch(std::type_index(typeid(Event)), std::any(event));
    }

    void reset() { m_listeners.clear(); }

private:
    struct Listener {
        int id;
        QPointer<QObject> context;
        std::function<void(const std::any&)> call;
    };
    void dispatch(std::type_index type, const std::any& event);

    std::map<std::type_index, std::vector<Listener>> m_listeners;
    int m_lastId = 0;
};

inline EventBus& eventBus() {
    return EventBus::instance();
}

}  // namespace quibbet
