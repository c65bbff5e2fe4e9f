#pragma once
// Managed host states: registered once at start-up, looked up by type, alive until exit.

#include <any>
#include <cassert>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace vl {

class StateRegistry {
public:
    template <class T>
    void manage(std::shared_ptr<T> state) {
        [[maybe_unused]] bool inserted = m_states.emplace(std::type_index(typeid(T)), std::move(state)).second;
        assert(inserted && "a state is managed once");
    }

    template <class T>
    std::shared_ptr<T> get() const {
        auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(it->second);
    }

private:
    std::unordered_map<std::type_index, std::any> m_states;
};

}  // namespace vl
