/*
 * Gives the transport tests a TCP peer on loopback that they drive by hand, and a short-lived TLS
 * certificate. Constructing the peer leaves either a connected descriptor or -1, which ok()
 * reports, so callers check it first. Whatever the peer sends goes through sendAll, either as raw
 * text or as frames built by frame(). Reads take no more from the socket than they were asked for
 * and keep nothing between calls, so readUntil and readFrame can follow each other on one
 * connection.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace net::testing {

RawSocket::RawSocket(uint16_t port, int receiveBuffer, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before connecting, so the window the peer sees is small from the start.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (!from.empty()) {
        // The port stays zero, so the system picks the source port and only the address is fixed.
        // Text that is not a dotted IPv4 address ends here with ok() false.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd_);
        // Back to -1, or the destructor would close the same descriptor twice.
        fd_ = -1;
    }
}

RawSocket::~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawSocket::sendAll(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into a false return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string RawSocket::readUntil(const std::string& marker, std::chrono::milliseconds limit) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.find(marker) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Must come before poll, for which a negative timeout means waiting forever.
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        // One byte at a time up to the marker: nothing after it is taken from the socket.
        char c;
        if (::recv(fd_, &c, 1, 0) <= 0) break;
        got.push_back(c);
    }
    return got;
}

std::string upgradeRequest(const std::string& target) {
    return "GET " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

bool RawSocket::upgrade(const std::string& target) {
    if (!sendAll(upgradeRequest(target))) return false;
    // Searching from position 0 matches only at the very start, so any status other than 101, or
    // an empty answer, gives false.
    return readUntil("\r\n\r\n").rfind("HTTP/1.1 101", 0) == 0;
}

bool RawSocket::sendFrame(const std::string& payload, int opcode, bool fin) {
    return sendAll(frame(payload, opcode, fin));
}

Frame RawSocket::readFrame(std::chrono::milliseconds limit) {
    Frame f;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Collects n bytes, or fewer if the peer closes or time runs out. Header, length and payload
    // share the one deadline, so a slow sender cannot stretch it.
    auto take = [&](size_t n) {
        std::string got;
        while (got.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            // Capped at what is still missing, so the start of the following frame stays in the
            // socket.
            const ssize_t r = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    };
    const std::string h = take(2);
    if (h.size() < 2) return f;
    // Seven bits hold lengths up to 125; 126 announces two more length bytes and 127 eight, high
    // byte first. Bytes 0x01 0x2c give 1 << 8 | 0x2c = 300.
    uint64_t len = static_cast<unsigned char>(h[1]) & 0x7f;
    if (len >= 126) {
        const std::string ext = take(len == 126 ? 2 : 8);
        len = 0;
        for (unsigned char c : ext) len = len << 8 | c;
    }
    f.payload = take(static_cast<size_t>(len));
    // The opcode is set only once the payload is complete, so a truncated frame still reads as -1.
    if (f.payload.size() != len) return f;
    f.opcode = static_cast<unsigned char>(h[0]) & 0x0f;
    return f;
}

uint16_t Frame::closeCode() const {
    if (opcode != 8 || payload.size() < 2) return 0;
    // High byte first: 0x03 0xe8 is 1000.
    return static_cast<uint16_t>(static_cast<unsigned char>(payload[0]) << 8 |
                                 static_cast<unsigned char>(payload[1]));
}

std::string Frame::closeReason() const {
    return opcode == 8 && payload.size() > 2 ? payload.substr(2) : std::string();
}

std::string RawSocket::frame(const std::string& payload, int opcode, bool fin) {
    std::string f;
    // A final binary frame starts with 0x82; an unfinished continuation (opcode 0) with 0x00.
    f.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    if (payload.size() < 126) {
        f.push_back(static_cast<char>(0x80 | payload.size()));
    } else {
        f.push_back(static_cast<char>(0x80 | 126));
        f.push_back(static_cast<char>(payload.size() >> 8));
        f.push_back(static_cast<char>(payload.size() & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    // The receiver undoes this by applying the same four bytes again, so a fixed mask works and
    // keeps the frames reproducible.
    for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return f;
}

std::string httpGet(uint16_t port, const std::string& target, const std::string& from) {
    RawSocket s(port, 0, from);
    if (!s.ok() || !s.sendAll("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        return {};
    return s.readUntil("\n\n\n\n");  // never arrives: reads to the end of the answer
}

TestCertificate makeTestCertificate(const std::string& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) throw std::runtime_error("openssl: no key or certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address against the alternative name, and CA:TRUE lets this same
    // certificate serve as the client's authority file.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // The certificate takes a copy, so the extension is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field set above.
    X509_sign(cert, key, EVP_sha256());
    TestCertificate out{dir + "/cert.pem", dir + "/key.pem"};
    FILE* c = std::fopen(out.certFile.c_str(), "w");
    FILE* k = std::fopen(out.keyFile.c_str(), "w");
    const bool ok = c && k && PEM_write_X509(c, cert) &&
                    PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
    // Closing flushes the files, so both can be read once this returns; everything is released
    // before the throw below.
    if (c) std::fclose(c);
    if (k) std::fclose(k);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("openssl: could not write " + dir);
    return out;
}

}  // namespace net::testing
