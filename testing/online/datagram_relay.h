#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace mv2::testing {

// A stand-in for the network between two UDP programs on loopback. The front client
// sends to frontPort(); the relay passes its datagrams on, from a socket of its own,
// to the back client's port, and the back client's answers back the same way. So each
// client sees the relay as its peer, and the relay sees, records and may damage every
// datagram: it can drop, repeat and reorder them (from a seeded generator, so a
// failure repeats), hold them for a test to pass on by hand, or send its own.
class DatagramRelay {
public:
    enum class Direction { FromFront, FromBack };
    struct Datagram {
        Direction direction;
        std::vector<uint8_t> bytes;
    };
    struct Faults {
        double drop = 0;        // share of datagrams lost
        double duplicate = 0;   // share sent twice
        int reorderWindow = 0;  // datagrams held back and released in random order
    };

    DatagramRelay(uint16_t backPort, uint32_t seed = 20260101);
    ~DatagramRelay();
    DatagramRelay(const DatagramRelay&) = delete;
    DatagramRelay& operator=(const DatagramRelay&) = delete;

    uint16_t frontPort() const { return frontPort_; }
    // The port the back client sees its peer at.
    uint16_t backSidePort() const { return backSidePort_; }
    void setFaults(const Faults& faults) { faults_ = faults; }

    // Reads every waiting datagram, records it and hands it back without passing it on.
    std::vector<Datagram> receive();
    // Passes one datagram on in its direction.
    void forward(const Datagram& datagram);
    // receive(), then the faults, then forward() of what survives.
    void pump();
    // Releases every datagram held back for reordering.
    void flush();
    // Sends bytes of the relay's own to the front client (as from the back) or the back one.
    void sendToFront(const std::vector<uint8_t>& bytes);
    void sendToBack(const std::vector<uint8_t>& bytes);
    // Closes the socket the front client talks to, as a peer whose program ended would.
    void closeFront();

    const std::vector<Datagram>& seen() const { return seen_; }
    void clearSeen() { seen_.clear(); }

private:
    int frontSocket_ = -1;
    int backSocket_ = -1;
    uint16_t frontPort_ = 0;
    uint16_t backSidePort_ = 0;
    uint16_t backPort_;
    uint16_t frontClientPort_ = 0;  // learnt from the first datagram
    Faults faults_;
    std::mt19937 random_;
    std::vector<Datagram> held_;
    std::vector<Datagram> seen_;
};

}  // namespace mv2::testing
