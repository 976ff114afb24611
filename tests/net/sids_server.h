#pragma once

// A SiDS server inside the tests, on 127.0.0.1, over HTTP or HTTPS: it reads
// each POST, checks nothing itself but keeps the form fields for the test,
// and answers as the test's script says: a status with extra headers, after
// a pause, or not at all (the connection held, or dropped mid-answer). As a
// real server, it serves every connection at once, each kept alive unless
// the answer's headers say "Connection: close": a client that keeps its
// connection open never leaves another's request unread.
// GET requests (the telemetry pages) are answered the same way, with the
// script's body.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mardo::test {

struct SidsRequest {
    std::string method;
    std::string target;
    std::string contentType;
    std::map<std::string, std::string> form; // decoded fields
    std::string body;
    std::string authorization; // the header's value
};

struct SidsAnswer {
    enum class Kind { Answer, Hold, DropMidAnswer, SlowBody };
    Kind kind = Kind::Answer;
    int status = 201;
    std::string headers; // extra lines, each ending in CR LF
    std::chrono::milliseconds delay{0};
    std::string body = "{}";
};

class SidsServer {
public:
    using Script = std::function<SidsAnswer(const SidsRequest&, int number)>; // number from 1

    // With a certificate and key, HTTPS.
    explicit SidsServer(Script script, const std::string& certificate = {}, const std::string& key = {})
        : script_(std::move(script))
    {
        if (!certificate.empty()) {
            tls_ = SSL_CTX_new(TLS_server_method());
            if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, certificate.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("test server: bad certificate");
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test server: cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SidsServer()
    {
        stop_ = true;
        thread_.join();
        for (std::thread& connection : connectionThreads_)
            connection.join();
        ::close(listener_);
        if (tls_)
            SSL_CTX_free(tls_);
    }

    std::string url() const
    {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/api/telemetry/";
    }
    std::vector<SidsRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The frames answered with a 2xx, in order.
    std::vector<std::string> acceptedFrames() const
    {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    int connections() const { return connections_; }
    // Waits (a minute at most) until count requests have come.
    bool waitForRequests(std::size_t count) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return requests_.size() >= count; });
    }

private:
    // One accepted connection, plain or TLS.
    struct Connection {
        int fd = -1;
        SSL* ssl = nullptr;
        long read(char* into, int size)
        {
            return ssl ? SSL_read(ssl, into, size) : ::read(fd, into, static_cast<std::size_t>(size));
        }
        void write(const std::string& bytes)
        {
            if (ssl)
                SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
            else
                (void)!::write(fd, bytes.data(), bytes.size());
        }
        bool pending() const { return ssl && SSL_pending(ssl) > 0; }
    };

    // Waits for the fd while the server runs; false when it stops or the peer is gone.
    bool readable(int fd) const
    {
        while (!stop_) {
            pollfd event{fd, POLLIN, 0};
            const int ready = ::poll(&event, 1, 20);
            if (ready > 0)
                return true;
            if (ready < 0)
                return false;
        }
        return false;
    }

    void serve()
    {
        // A client that goes before the whole answer is written (a body past
        // its limit) makes a write fail, not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (readable(listener_)) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++connections_;
            // Its own thread (which keeps SIGPIPE blocked, as this one does).
            connectionThreads_.emplace_back([this, fd] { serveConnection(fd); });
        }
    }

    void serveConnection(int fd)
    {
        Connection connection{fd, nullptr};
        if (tls_) {
            connection.ssl = SSL_new(tls_);
            SSL_set_fd(connection.ssl, fd);
            if (SSL_accept(connection.ssl) != 1) {
                SSL_free(connection.ssl);
                ::close(fd);
                return;
            }
        }
        talk(connection);
        if (connection.ssl)
            SSL_free(connection.ssl);
        ::close(fd);
    }

    // Requests on one kept-alive connection until the peer closes it.
    void talk(Connection& connection)
    {
        std::string buffer;
        char chunk[4096];
        for (;;) {
            std::size_t headerEnd;
            while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!connection.pending() && !readable(connection.fd))
                    return;
                const long got = connection.read(chunk, sizeof chunk);
                if (got <= 0)
                    return;
                buffer.append(chunk, static_cast<std::size_t>(got));
            }
            const std::string head = buffer.substr(0, headerEnd);
            const std::size_t length = std::stoul(headerValue(head, "content-length", "0"));
            while (buffer.size() < headerEnd + 4 + length) {
                if (!connection.pending() && !readable(connection.fd))
                    return;
                const long got = connection.read(chunk, sizeof chunk);
                if (got <= 0)
                    return;
                buffer.append(chunk, static_cast<std::size_t>(got));
            }
            SidsRequest request;
            request.method = head.substr(0, head.find(' '));
            request.target = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
            request.contentType = headerValue(head, "content-type", "");
            request.authorization = headerValue(head, "authorization", "");
            request.body = buffer.substr(headerEnd + 4, length);
            request.form = formFields(request.body);
            buffer.erase(0, headerEnd + 4 + length);

            int number;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                number = static_cast<int>(requests_.size());
            }
            changed_.notify_all();
            const SidsAnswer answer = script_(request, number);
            if (answer.delay.count() > 0)
                std::this_thread::sleep_for(answer.delay);
            if (answer.kind == SidsAnswer::Kind::Hold) {
                while (readable(connection.fd) && connection.read(chunk, sizeof chunk) > 0) {
                }
                return;
            }
            const std::string& body = answer.body;
            std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " Status\r\n" + answer.headers +
                                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
            if (answer.kind == SidsAnswer::Kind::DropMidAnswer) {
                // Headers cut short, or half of a longer body.
                connection.write(reply.substr(0, reply.size() - std::max<std::size_t>(4, body.size() / 2)));
                return;
            }
            if (answer.status / 100 == 2) {
                std::lock_guard lock(mutex_);
                accepted_.push_back(request.form["frame"]);
            }
            if (answer.kind == SidsAnswer::Kind::SlowBody) {
                // The headers whole, half of the body, and then nothing until the client goes.
                connection.write(reply.substr(0, reply.size() - body.size() / 2));
                while (readable(connection.fd) && connection.read(chunk, sizeof chunk) > 0) {
                }
                return;
            }
            connection.write(reply);
            if (headerValue("\r\n" + answer.headers, "connection", "") == "close")
                return;
        }
    }

    static std::string headerValue(const std::string& head, const std::string& name, const std::string& otherwise)
    {
        std::string lower = head;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos)
            return otherwise;
        const auto start = head.find_first_not_of(' ', at + name.size() + 3);
        return head.substr(start, head.find("\r\n", start) - start);
    }

    static std::map<std::string, std::string> formFields(const std::string& body)
    {
        std::map<std::string, std::string> fields;
        std::size_t at = 0;
        while (at <= body.size()) {
            const auto end = std::min(body.find('&', at), body.size());
            const std::string pair = body.substr(at, end - at);
            const auto equals = pair.find('=');
            fields[decoded(pair.substr(0, equals))] =
                equals == std::string::npos ? "" : decoded(pair.substr(equals + 1));
            at = end + 1;
        }
        return fields;
    }

    static std::string decoded(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() + 0 + 1) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i] == '+' ? ' ' : text[i];
            }
        }
        return out;
    }

    Script script_;
    SSL_CTX* tls_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SidsRequest> requests_;
    std::vector<std::string> accepted_;
    std::thread thread_;
    std::vector<std::thread> connectionThreads_; // the serving thread's own
};

// A certificate authority and a server certificate for 127.0.0.1 that it
// signed, made by openssl in folder.
struct TestCertificates {
    std::string ca, certificate, key;
};
inline TestCertificates MakeTestCertificates(const std::string& folder)
{
    const std::string f = "'" + folder + "'";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string commands =
        "(cd " + f + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign" + " && openssl req" +
        ec + "-keyout server.key -out server.csr -subj /CN=127.0.0.1" +
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf" +
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
        " -extfile ext.cnf)";
    if (std::system((commands + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl could not make the test certificates");
    return {folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
}

} // namespace mardo::test
