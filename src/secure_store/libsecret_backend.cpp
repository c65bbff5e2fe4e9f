#include "secure_store/libsecret_backend.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "base/format.h"
#include "base/unicode.h"

namespace vl::secure_store {
namespace {

const SecretSchema* schema() {
    static const SecretSchema SCHEMA = {
        "com.kestrune.velloran",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &SCHEMA;
}

// Owners of the GLib objects met on the way.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    std::string message() const { return error && error->message ? error->message : "unknown error"; }
};

template <class T>
struct GObjectRef {
    T* object = nullptr;
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct Attributes {
    GHashTable* table;
    explicit Attributes(const SecureEntry& entry)
        : table(secret_attributes_build(schema(), "service", entry.service.c_str(), "key", entry.key.c_str(), nullptr)) {}
    ~Attributes() { g_hash_table_unref(table); }
};

bool is_unreachable(const GError* error) {
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return true;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return true;
    if (error->domain != G_DBUS_ERROR) return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
        return true;
    default:
        return false;
    }
}

Error classify(const ErrorHolder& held) {
    return is_unreachable(held.error) ? access_failure(held.message()) : platform_failure(held.message());
}

// The default keyring, open and unlocked, or the reason it cannot be used.
Result<SecretCollection*> open_default_collection(GCancellable* cancel, GObjectRef<SecretService>& service,
                                                  GObjectRef<SecretCollection>& out) {
    ErrorHolder held;
    // Connecting to the bus and the service: every failure here means the store is out of reach.
    service.object = secret_service_get_sync(SECRET_SERVICE_NONE, cancel, &held.error);
    if (!service.object) return access_failure(held.message());
    out.object = secret_collection_for_alias_sync(service.object, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                  cancel, &held.error);
    if (held.error) return classify(held);
    if (!out.object) return access_failure("no default keyring");
    if (secret_collection_get_locked(out.object)) return access_failure("the default keyring is locked");
    return out.object;
}

// Our items under the entry's attributes in every keyring, not only the default one: the user may
// have made another keyring the default since they were written, and a key that reads as missing
// is replaced by a new one, which leaves whatever it sealed unreadable.
Result<Unit> find_items(const SecureEntry& entry, SecretSearchFlags flags, GCancellable* cancel, ItemList& found) {
    GObjectRef<SecretService> service;
    GObjectRef<SecretCollection> collection;
    auto opened = open_default_collection(cancel, service, collection);
    if (!opened) return opened.error();
    ErrorHolder held;
    Attributes attributes(entry);
    found.items = secret_service_search_sync(service.object, schema(), attributes.table,
                                             static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), cancel,
                                             &held.error);
    if (held.error) return classify(held);
    return Unit{};
}

Result<std::optional<SecretText>> read_on_worker(const SecureEntry& entry, GCancellable* cancel) {
    ItemList found;
    if (auto searched = find_items(entry, SECRET_SEARCH_LOAD_SECRETS, cancel, found); !searched) {
        return searched.error();
    }
    if (!found.items) return std::optional<SecretText>();
    // Should there be a second item under the same attributes (another program's, or one in a keyring
    // that was the default before), the newest that can be read wins.
    SecretItem* newest = nullptr;
    for (GList* it = found.items; it; it = it->next) {
        auto* item = SECRET_ITEM(it->data);
        bool better = !newest || (secret_item_get_locked(newest) && !secret_item_get_locked(item)) ||
                      (secret_item_get_locked(newest) == secret_item_get_locked(item) &&
                       secret_item_get_modified(item) > secret_item_get_modified(newest));
        if (better) newest = item;
    }
    if (secret_item_get_locked(newest)) return access_failure("the keyring item is locked");
    SecretValue* value = secret_item_get_secret(newest);
    if (!value) return platform_failure("the keyring gave no secret for the item");
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string_view text(bytes ? bytes : "", bytes ? length : 0);
    Result<std::optional<SecretText>> answer = is_valid_utf8(text)
                                                   ? Result<std::optional<SecretText>>(std::optional<SecretText>(SecretText(std::string(text))))
                                                   : Result<std::optional<SecretText>>(fail(std::string(NOT_TEXT)));
    secret_value_unref(value);  // libsecret clears its copy
    return answer;
}

Result<Unit> write_on_worker(const SecureEntry& entry, std::string_view value, GCancellable* cancel) {
    GObjectRef<SecretService> service;
    GObjectRef<SecretCollection> collection;
    auto opened = open_default_collection(cancel, service, collection);
    if (!opened) return opened.error();
    ErrorHolder held;
    Attributes attributes(entry);
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GObjectRef<SecretItem> item{secret_item_create_sync(collection.object, schema(), attributes.table,
                                                        entry.target.c_str(), secret, SECRET_ITEM_CREATE_REPLACE,
                                                        cancel, &held.error)};
    secret_value_unref(secret);
    if (!item.object) return held.error ? classify(held) : platform_failure("the keyring did not store the item");
    // A copy left in a keyring that was the default before would be read as well, and the keyring's
    // times, in whole seconds, cannot tell it from this one: the item just written is the only copy.
    ItemList found;
    if (auto searched = find_items(entry, SECRET_SEARCH_NONE, cancel, found); searched) {
        const gchar* written = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.object));
        for (GList* it = found.items; it; it = it->next) {
            auto* other = SECRET_ITEM(it->data);
            if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(other)), written) == 0) continue;
            // One that cannot go (its keyring locked) is passed over when read, as the newest
            // unlocked copy wins there.
            ErrorHolder ignored;
            secret_item_delete_sync(other, cancel, &ignored.error);
        }
    }
    return Unit{};
}

Result<Unit> remove_on_worker(const SecureEntry& entry, GCancellable* cancel) {
    ItemList found;
    if (auto searched = find_items(entry, SECRET_SEARCH_NONE, cancel, found); !searched) {
        return searched.error();
    }
    for (GList* it = found.items; it; it = it->next) {
        ErrorHolder held;
        if (!secret_item_delete_sync(SECRET_ITEM(it->data), cancel, &held.error)) {
            // Gone in the meantime is what we wanted.
            if (g_error_matches(held.error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) continue;
            return classify(held);
        }
    }
    return Unit{};
}

}  // namespace

// One thread with its own main context: libsecret's proxies deliver their signals there, and
// calls are made one after another.
struct LibsecretBackend::Worker {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;

    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait_for(lock, std::chrono::seconds(1), [this] { return stopping || !jobs.empty(); });
            lock.unlock();
            while (g_main_context_iteration(context, FALSE)) {
            }
            lock.lock();
            if (jobs.empty()) {
                if (stopping) break;
                continue;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        lock.unlock();
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
};

namespace {

// Runs `job` on the worker and waits at most `bound` for it. On time-out the job is cancelled
// and its late answer dropped (a secret in it is wiped with it).
template <class T>
Result<T> run_bounded(LibsecretBackend::Worker& worker, std::chrono::milliseconds bound,
                      std::function<Result<T>(GCancellable*)> job) {
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<T>> answer;
        GCancellable* cancel = g_cancellable_new();
        ~Pending() { g_object_unref(cancel); }
    };
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(worker.mutex);
        worker.jobs.push_back([pending, job = std::move(job)] {
            auto answer = job(pending->cancel);
            std::lock_guard answered(pending->mutex);
            pending->answer.emplace(std::move(answer));
            pending->done.notify_all();
        });
    }
    worker.ready.notify_all();

    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, bound, [&] { return pending->answer.has_value(); })) {
        g_cancellable_cancel(pending->cancel);
        return access_failure(
            format("the keyring did not answer within {} seconds", static_cast<long long>(bound.count() / 1000)));
    }
    return std::move(*pending->answer);
}

}  // namespace

LibsecretBackend::LibsecretBackend(std::chrono::milliseconds bound)
    : m_bound(bound), m_worker(std::make_shared<Worker>()) {
    // GLib can deadlock when one thread registers a type while another, in the middle of a class's
    // set-up, waits for that same type: seen with this worker registering GTask for its first D-Bus
    // connection while the main thread built WebKit's data manager, which needed GTask too. The
    // GIO types a connection registers and the toolkit shares are registered here, on the thread
    // that makes the backend, before the worker runs anything.
    for (GType type : {G_TYPE_TASK, G_TYPE_CANCELLABLE, G_TYPE_SOCKET, G_TYPE_SOCKET_ADDRESS,
                       G_TYPE_INET_SOCKET_ADDRESS, G_TYPE_UNIX_SOCKET_ADDRESS, G_TYPE_SOCKET_CLIENT,
                       G_TYPE_SOCKET_CONNECTION, G_TYPE_UNIX_CONNECTION, G_TYPE_TCP_CONNECTION,
                       G_TYPE_SOCKET_LISTENER, G_TYPE_DBUS_CONNECTION, G_TYPE_DBUS_MESSAGE, G_TYPE_DBUS_PROXY,
                       SECRET_TYPE_SERVICE}) {
        g_type_ensure(type);
    }
    m_worker->thread = std::thread([worker = m_worker] {
        pthread_setname_np(pthread_self(), "vl-keyring");
        worker->run();
    });
}

LibsecretBackend::~LibsecretBackend() {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->ready.notify_all();
    m_worker->thread.join();
}

Result<std::optional<SecretText>> LibsecretBackend::read(const SecureEntry& entry) {
    return run_bounded<std::optional<SecretText>>(*m_worker, m_bound,
                                                  [entry](GCancellable* cancel) { return read_on_worker(entry, cancel); });
}

Result<Unit> LibsecretBackend::write(const SecureEntry& entry, std::string_view value) {
    auto copy = std::make_shared<SecretText>(std::string(value));
    return run_bounded<Unit>(*m_worker, m_bound, [entry, copy](GCancellable* cancel) {
        return write_on_worker(entry, copy->view(), cancel);
    });
}

void LibsecretBackend::warm_up() {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->jobs.push_back([] {
            ErrorHolder held;
            GObjectRef<SecretService> service{secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &held.error)};
        });
    }
    m_worker->ready.notify_all();
}

Result<Unit> LibsecretBackend::remove(const SecureEntry& entry) {
    return run_bounded<Unit>(*m_worker, m_bound,
                             [entry](GCancellable* cancel) { return remove_on_worker(entry, cancel); });
}

}  // namespace vl::secure_store
