#ifndef DFUDESCRIPTORS_H
#define DFUDESCRIPTORS_H

// The USB descriptors of the unit's boot loader, as the bytes it sends for
// GET_DESCRIPTOR: one configuration, one interface in DFU mode (class 0xFE,
// subclass 1, protocol 2) carrying the DFU functional descriptor.

#include <cstdint>
#include <string>
#include <vector>

namespace DfuDescriptors {

constexpr uint16_t kTransferSize = 1024;
constexpr uint16_t kDfuVersion = 0x0110;
// Download and upload; manifestation tolerant: after flashing it still
// answers GETSTATUS and waits in dfuIDLE for the host's reset.
constexpr uint8_t kAttributes = 0x01 | 0x02 | 0x04;
constexpr uint16_t kDetachTimeoutMs = 1000;
constexpr uint8_t kMaxPacketSize0 = 64;
constexpr uint8_t kDescriptorDfuFunctional = 0x21;

enum StringIndex : uint8_t { Manufacturer = 1, Product = 2, Serial = 3, AltName = 4 };

std::vector<uint8_t> device(uint16_t vendor, uint16_t product);
// Configuration, interface and functional descriptor, with wTotalLength filled
// in; protocol 2 is DFU mode, 1 a run-time DFU interface.
std::vector<uint8_t> configuration(uint8_t protocol = 2);
// The functional descriptor alone (also the "extra" bytes of the interface).
std::vector<uint8_t> functional();
// Index 0: the language list; others: UTF-16LE text; empty for an unknown index.
std::vector<uint8_t> string(uint8_t index);
std::string text(uint8_t index);

} // namespace DfuDescriptors

#endif
