#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace gui {

class GameSession;

/**
 * The local web server of the graphical front end: the embedded page, the event stream and the
 * commands, on 127.0.0.1 only, every request checked against the token. One thread serves all
 * connections; the game session is called from it. A connection that has not yet shown the
 * token gets little time and gives way to a new one when all places are taken, so that idle
 * strangers cannot lock the page out.
 */
class Server {
public:
    struct Limits {
        std::size_t maxConnections = 32;
        std::size_t maxHeaderBytes = 8 * 1024;
        std::size_t maxBodyBytes = 1024 * 1024 + 16 * 1024;  // a PGN of about 1 MB, quoted in JSON
        std::chrono::milliseconds idleTimeout{30000};        // a connection that sends no request
        std::chrono::milliseconds headerTimeout{3000};       // the first request's head, before a token is seen
        std::chrono::milliseconds writeTimeout{30000};
    };

    /** Thrown when the port cannot be had. */
    struct BindError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    /** Listens at once; port 0 lets the system choose one. Throws BindError. */
    Server(GameSession& session, std::string token, std::uint16_t port, Limits limits);
    Server(GameSession& session, std::string token, std::uint16_t port);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;

    /** Serves until stop(), or until SIGINT, SIGTERM or SIGHUP when stopOnSignals is set. */
    void run(bool stopOnSignals);
    /** Ends run(); callable from any thread. */
    void stop();

    /** 128 random bits from the system's source, in hex. */
    static std::string newToken();

    struct Impl;  // the server's own; public only for its connections in Server.cpp

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace gui
