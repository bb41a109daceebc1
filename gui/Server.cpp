#include "gui/Server.h"

#include <sys/random.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

#include "gui/GameSession.h"
#include "gui/WebFiles.h"

namespace gui {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Inline scripts and styles are not allowed by this, nor is anything from another origin, so what
// the page needs must come as files of its own.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Every answer carries these; none says anything about CORS, so other origins get nothing.
constexpr std::pair<std::string_view, std::string_view> securityHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy", contentSecurityPolicy},
    {"X-Frame-Options", "DENY"},
    {"Cache-Control", "no-store"},
};

// Bound on the bytes waiting for one event stream, including the text being written.
constexpr std::size_t maxQueuedEventBytes = 8 * 1024 * 1024;
constexpr std::chrono::seconds pingInterval{15};
constexpr std::chrono::seconds lingerTime{2};

// Compares without stopping at the first difference, so timing tells nothing about the token.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Finds key in a query such as "a=1&token=xyz", dropping "a=1&" before "token=xyz" matches.
// Nothing is percent-decoded, which suits the hex tokens from newToken. The result points into
// query.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The size test comes first, so that pair[key.size()] is within the pair.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
            return pair.substr(key.size() + 1);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Parameters after a ';' are ignored, so "application/json; charset=utf-8" passes.
bool isJsonType(std::string_view type) {
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.remove_suffix(1);
    return beast::iequals(type, "application/json");
}

// The message is inserted without escaping, so it must hold no quotes, backslashes or control
// characters.
std::string errorJson(std::string_view message) {
    return "{\"ok\":false,\"error\":\"" + std::string(message) + "\"}";
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What a browser meets at the page's address without the token, say after opening a new tab:
// how to get in. Its script reopens the game after a reload of a tab that had it.
constexpr std::string_view noTokenPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Zelphyr</title>"
    "<link rel=\"icon\" href=\"/favicon.svg\"><script src=\"/open.js\"></script></head><body><h1>Zelphyr</h1>"
    "<p>This address needs the key that <code>zelphyr gui</code> printed when it started: open the "
    "address it printed in its terminal, which looks like "
    "<code>http://127.0.0.1:PORT/?token=...</code>.</p>"
    "<p>Only the tab opened with that address, and its reloads, can show the game.</p></body></html>\n";

// The token as the request presents it: the bearer header of a command, the query of the page
// and the event stream, the path of a page file. Empty when it shows none.
std::string_view presentedToken(const http::request<http::string_body>& req) {
    const std::string_view target = req.target();
    const std::string_view path = target.substr(0, target.find('?'));
    if (req.method() == http::verb::post) {
        const std::string_view auth = req[http::field::authorization];
        return auth.substr(0, 7) == "Bearer " ? auth.substr(7) : std::string_view();
    }
    if (path == "/" || path == "/events") {
        const std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : "";
        return queryValue(query, "token").value_or("");
    }
    if (path.substr(0, 3) == "/s/") {
        const std::string_view rest = path.substr(3);
        const std::size_t slash = rest.find('/');
        return slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    }
    return {};
}

// Lets sinks called from the search thread hand events to the server's thread, and stops them
// from doing so once the server's context is going away.
struct Gate {
    std::mutex mutex;
    asio::io_context* ioc;
    bool open = true;
};

/** One event stream's events on their way to the server's thread, in the order they were sent. */
struct Outbox {
    std::mutex mutex;
    std::deque<std::string> texts;
    bool posted = false;  // a handler that takes them is on its way
};

class Connection;

}  // namespace

struct Server::Impl {
    GameSession& session;
    const std::string token;
    const Limits limits;
    std::uint16_t port = 0;
    std::size_t openConnections = 0;  // the server thread's count
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::list<Connection*> strangers;  // open connections that have not shown the token, oldest first
    // Last, so that connections still held by its handlers go first.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};

    Impl(GameSession& session, std::string token, Limits limits)
        : session(session), token(std::move(token)), limits(limits) {
        gate->ioc = &ioc;
    }

    ~Impl() {
        // Waits for a sink that is just posting and turns later ones away. The lock is released
        // before the members are destroyed, and sinks hold the gate themselves, so its mutex
        // outlives this object.
        std::lock_guard lock(gate->mutex);
        gate->open = false;
    }

    void accept();
    /** Closes the oldest connection that has not shown the token; false when there is none. */
    bool dropStranger();
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server::Impl& server, tcp::socket socket)
        : server(server), stream(std::move(socket)), pingTimer(server.ioc) {
        server.openConnections++;
        strangerSlot = server.strangers.insert(server.strangers.end(), this);
    }

    ~Connection() {
        if (subscription != 0)
            server.session.unsubscribe(subscription);
        knownNow();
        server.openConnections--;
    }

    // Not part of the constructor, because shared_from_this works only once make_shared has
    // finished.
    void start() { readRequest(); }

    /** Ends the connection; its handlers finish with an error and let it go. */
    void close() {
        if (closed)
            return;
        closed = true;
        knownNow();
        pingTimer.cancel();
        error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
    }

private:
    Server::Impl& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::string_body> response;
    // The event stream
    int subscription = 0;
    std::deque<std::string> queue;
    std::size_t queuedBytes = 0;
    bool writing = false;
    bool closed = false;
    asio::steady_timer pingTimer;
    char scratch[512];
    bool known = false;  // has shown the token; strangerSlot is valid until then
    std::list<Connection*>::iterator strangerSlot;

    // Off the strangers' list: for good once the token was shown, or on the way out.
    void knownNow() {
        if (!known)
            server.strangers.erase(strangerSlot);
        known = true;
    }

    // A stranger has a few seconds for its whole request; a known page keeps its connection
    // open between requests for longer.
    void readRequest() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(server.limits.maxHeaderBytes));
        parser->body_limit(server.limits.maxBodyBytes);
        stream.expires_after(known ? server.limits.idleTimeout : server.limits.headerTimeout);
        http::async_read_header(stream, buffer, *parser,
                                [self = shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(error_code ec) {
        if (ec)
            return onRead(ec);
        if (!known && sameSecret(presentedToken(parser->get()), server.token)) {
            knownNow();
            stream.expires_after(server.limits.idleTimeout);
        }
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        // After these errors the rest of the request is still unread and would be mistaken for a
        // new request, so the connection is not kept alive.
        if (ec == http::error::body_limit)
            return sendError(http::status::payload_too_large, "Request body too large", false);
        if (ec == http::error::header_limit)
            return sendError(http::status::request_header_fields_too_large, "Request header too large", false);
        // Comparing categories picks out the errors of the HTTP parser. Two of them mean only that
        // the client has gone, and like timeouts and socket errors they get no answer.
        if (ec && ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return sendError(http::status::bad_request, "Malformed request", false);
        if (ec)
            return close();
        route(parser->release());
    }

    void route(http::request<http::string_body> req) {
        const bool keepAlive = req.keep_alive();
        if (req.method() != http::verb::get && req.method() != http::verb::post)
            return sendError(http::status::method_not_allowed, "Only GET and POST are served", keepAlive);
        const std::string portText = std::to_string(server.port);
        const std::string_view host = req[http::field::host];
        if (host != "127.0.0.1:" + portText && host != "localhost:" + portText)
            return sendError(http::status::forbidden, "Unknown host", keepAlive);

        const std::string_view target = req.target();
        const std::string_view path = target.substr(0, target.find('?'));
        const bool tokenShown = sameSecret(presentedToken(req), server.token);

        if (req.method() == http::verb::post) {
            if (path.substr(0, 5) != "/api/")
                return sendError(http::status::not_found, "Not found", keepAlive);
            if (req[http::field::origin] != "http://" + std::string(host))
                return sendError(http::status::forbidden, "Foreign origin", keepAlive);
            if (!tokenShown)
                return sendError(http::status::forbidden, "Wrong or missing token", keepAlive);
            if (!isJsonType(req[http::field::content_type]))
                return sendError(http::status::unsupported_media_type, "Commands are JSON", keepAlive);
            Reply reply;
            try {
                reply = server.session.handle(path.substr(5), req.body());
            } catch (const std::exception&) {
                // Out of memory and the like: this request fails, the server goes on.
                return sendError(http::status::internal_server_error, "Internal error", false);
            }
            return send(static_cast<http::status>(reply.status), "application/json", reply.json, keepAlive);
        }

        // Not a refusal the browser reports: a reload of the game's tab passes through here.
        if (path == "/" && !tokenShown)
            return send(http::status::ok, "text/html; charset=utf-8", std::string(noTokenPage), keepAlive);
        // The files that page uses need no token either: they hold nothing of the game.
        if (path == "/open.js" || path == "/favicon.svg") {
            const WebFile* opener = findWebFile(path);
            return send(http::status::ok, opener->contentType, std::string(opener->body), keepAlive);
        }
        if (path == "/" || path == "/events") {
            if (!tokenShown)
                return sendError(http::status::forbidden, "Wrong or missing token", keepAlive);
            if (path == "/events")
                return startEvents();
            const WebFile* page = findWebFile("/index.html");
            return send(http::status::ok, page->contentType,
                        replaceAll(std::string(page->body), "@TOKEN@", server.token), keepAlive);
        }
        // Page files live under /s/<token>/, so relative loads from the page carry the token.
        if (path.substr(0, 3) == "/s/") {
            if (!tokenShown)
                return sendError(http::status::forbidden, "Wrong or missing token", keepAlive);
            const std::string_view file = path.substr(3 + server.token.size());
            const WebFile* found = file == "/index.html" ? nullptr : findWebFile(file);
            if (found == nullptr)
                return sendError(http::status::not_found, "Not found", keepAlive);
            return send(http::status::ok, found->contentType, std::string(found->body), keepAlive);
        }
        return sendError(http::status::not_found, "Not found", keepAlive);
    }

    void sendError(http::status status, std::string_view message, bool keepAlive) {
        send(status, "application/json", errorJson(message), keepAlive);
    }

    void send(http::status status, std::string_view contentType, std::string body, bool keepAlive) {
        // The response is a member because async_write only refers to it and it must last until
        // the handler runs. Assigning a new one clears the fields of the previous answer.
        response = {};
        response.result(status);
        response.version(11);
        response.set(http::field::content_type, contentType);
        for (const auto& [name, value] : securityHeaders)
            response.set(name, value);
        response.body() = std::move(body);
        response.keep_alive(keepAlive);
        // Sets Content-Length from the body, so it has to follow the assignment of the body.
        response.prepare_payload();
        stream.expires_after(server.limits.writeTimeout);
        http::async_write(stream, response, [self = shared_from_this(), keepAlive](error_code ec, std::size_t) {
            if (ec)
                return self->close();
            if (keepAlive)
                return self->readRequest();
            self->linger();
        });
    }

    // Closes our side and reads what the client still sends for a moment, so that an answer
    // given before the whole request was read is not lost to a reset.
    void linger() {
        error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Set once and not in drain, so a client that keeps sending cannot prolong the wait.
        stream.expires_after(lingerTime);
        drain();
    }

    void drain() {
        stream.async_read_some(asio::buffer(scratch), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->close();
            self->drain();
        });
    }

    void startEvents() {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n";
        for (const auto& [name, value] : securityHeaders)
            head += std::string(name) + ": " + std::string(value) + "\r\n";
        head += "\r\n";
        push(std::move(head));
        watchForClose();
        schedulePing();
        std::weak_ptr<Connection> weak = weak_from_this();
        std::shared_ptr<Gate> gate = server.gate;
        // Events queue here in the order the session sends them: a handler posted from the
        // server's own thread runs only after the one it is in, later than those posted
        // meanwhile by the search thread, so posting each event would reorder them.
        auto outbox = std::make_shared<Outbox>();
        subscription = server.session.subscribe([weak, gate, outbox](std::string_view event, std::string_view json) {
            std::string text = "event: " + std::string(event) + "\n";
            for (std::size_t at = 0; at <= json.size();) {
                const std::size_t end = std::min(json.find('\n', at), json.size());
                text += "data: " + std::string(json.substr(at, end - at)) + "\n";
                at = end + 1;
            }
            text += "\n";
            std::lock_guard lock(gate->mutex);
            if (!gate->open)
                return;
            std::lock_guard queued(outbox->mutex);
            outbox->texts.push_back(std::move(text));
            if (outbox->posted)
                return;
            outbox->posted = true;
            asio::post(*gate->ioc, [weak, outbox] {
                std::deque<std::string> texts;
                {
                    std::lock_guard lock(outbox->mutex);
                    texts.swap(outbox->texts);
                    outbox->posted = false;
                }
                if (auto self = weak.lock())
                    for (std::string& t : texts)
                        self->push(std::move(t));
            });
        });
    }

    // The page never writes on its event stream; a read ends when the page goes away.
    void watchForClose() {
        // A read takes the timeout in force when it starts and keeps it while pending: this one
        // has none, or the stream would close every idle timeout and the page wait to reconnect.
        stream.expires_never();
        stream.async_read_some(asio::buffer(scratch), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->close();
            self->watchForClose();
        });
    }

    void schedulePing() {
        pingTimer.expires_after(pingInterval);
        pingTimer.async_wait([weak = weak_from_this()](error_code ec) {
            auto self = weak.lock();
            // closed is tested as well because cancel does not reach a wait that has already
            // expired and has its handler queued.
            if (ec || !self || self->closed)
                return;
            // A line starting with a colon is a comment in an event stream and raises no event in
            // the page. Writing it shows up a client that vanished without closing.
            self->push(": ping\n\n");
            self->schedulePing();
        });
    }

    void push(std::string text) {
        if (closed)
            return;
        queuedBytes += text.size();
        // Adding to the end of a deque does not move its other elements, so the front text stays
        // in place while it is being written.
        queue.push_back(std::move(text));
        if (queuedBytes > maxQueuedEventBytes)
            return close();  // a page that does not read is dropped, not buffered for
        writeNext();
    }

    void writeNext() {
        // One write at a time: overlapping ones could mix their bytes. The handler calls this
        // again, so the queue empties in order.
        if (writing || queue.empty() || closed)
            return;
        writing = true;
        stream.expires_after(server.limits.writeTimeout);
        asio::async_write(stream, asio::buffer(queue.front()), [self = shared_from_this()](error_code ec, std::size_t) {
            self->writing = false;
            if (ec)
                return self->close();
            // The text leaves the queue and the count only now, because async_write used its
            // memory until this point.
            self->queuedBytes -= self->queue.front().size();
            self->queue.pop_front();
            if (self->queue.empty())
                self->stream.expires_never();
            self->writeNext();
        });
    }
};

}  // namespace

void Server::Impl::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (!ec) {
            // All places taken: a stranger makes room, a page that showed the token never does.
            if (openConnections >= limits.maxConnections && !dropStranger()) {
                error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Connection>(*this, std::move(socket))->start();
            }
        }
        accept();
    });
}

bool Server::Impl::dropStranger() {
    if (strangers.empty())
        return false;
    strangers.front()->close();  // takes itself off the list
    return true;
}

Server::Server(GameSession& session, std::string token, std::uint16_t port)
    : Server(session, std::move(token), port, Limits{}) {}

Server::Server(GameSession& session, std::string token, std::uint16_t port, Limits limits)
    : impl(std::make_unique<Impl>(session, std::move(token), limits)) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    error_code ec;
    // Each step runs only if those before it succeeded, so ec keeps the first error for the checks
    // below.
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        impl->acceptor.bind(endpoint, ec);
    if (!ec)
        impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec == asio::error::address_in_use)
        throw BindError("port " + std::to_string(port) + " is in use");
    if (ec)
        throw BindError("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
    // Read back because port may have been 0. The Host check in route compares against this
    // number, so it must be set before any request is handled.
    impl->port = impl->acceptor.local_endpoint().port();
    impl->accept();
}

// Defined here because deleting Impl needs its complete type.
Server::~Server() = default;

std::uint16_t Server::port() const {
    return impl->port;
}

void Server::run(bool stopOnSignals) {
    std::optional<asio::signal_set> signals;
    if (stopOnSignals) {
        // A closed terminal too: the game is saved as the session ends.
        signals.emplace(impl->ioc, SIGINT, SIGTERM, SIGHUP);
        signals->async_wait([this](error_code ec, int) {
            if (!ec)
                stop();
        });
    }
    impl->ioc.run();
}

void Server::stop() {
    // run returns without calling the handlers still waiting; they are freed along with the
    // context.
    impl->ioc.stop();
}

// Makes 16 random bytes into 32 hex digits, which need no escaping in an address, a header or
// HTML.
std::string Server::newToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        // Any error, even an interruption by a signal, ends the loop; all 16 bytes are then read
        // anew from /dev/urandom.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
        std::ifstream urandom("/dev/urandom", std::ios::binary);
        if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes))
            throw std::runtime_error("no source of random numbers");
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

}  // namespace gui
