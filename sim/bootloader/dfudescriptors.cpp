/*
 * Builds the boot loader's descriptors as raw byte vectors, with le16 writing every 16-bit field
 * low byte first. configuration embeds the output of functional after the interface and then
 * patches wTotalLength, so the two stay in step. string turns the ASCII texts that text returns
 * into UTF-16LE string descriptors.
 */
#include "sim/bootloader/dfudescriptors.h"

namespace {

void le16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

} // namespace

namespace DfuDescriptors {

std::vector<uint8_t> device(uint16_t vendor, uint16_t product)
{
    std::vector<uint8_t> d{18, 0x01};
    le16(d, 0x0200);                   // bcdUSB
    d.insert(d.end(), {0, 0, 0, kMaxPacketSize0});
    le16(d, vendor);
    le16(d, product);
    le16(d, 0x0200);                   // bcdDevice: boot loader release
    d.insert(d.end(), {Manufacturer, Product, Serial, 1});
    return d;
}

std::vector<uint8_t> functional()
{
    std::vector<uint8_t> f{9, kDescriptorDfuFunctional, kAttributes};
    le16(f, kDetachTimeoutMs);
    le16(f, kTransferSize);
    le16(f, kDfuVersion);
    return f;
}

std::vector<uint8_t> configuration(uint8_t protocol)
{
    std::vector<uint8_t> c{9, 0x02, 0, 0, 1, 1, 0, 0x80, 50};   // bus powered, 100 mA
    const std::vector<uint8_t> interface{9, 0x04, 0, 0, 0, 0xFE, 0x01, protocol, AltName};
    c.insert(c.end(), interface.begin(), interface.end());
    const auto f = functional();
    c.insert(c.end(), f.begin(), f.end());
    // wTotalLength is written only after everything has been appended; 9 + 9 + 9 bytes give 27,
    // stored as 27, 0.
    c[2] = uint8_t(c.size() & 0xFF);
    c[3] = uint8_t(c.size() >> 8);
    return c;
}

std::string text(uint8_t index)
{
    switch (index) {
    case Manufacturer: return "Quorvel Engineering AB";
    case Product: return "Quorvel lens-motor controller boot loader";
    case Serial: return "QVL0001";
    case AltName: return "Controller firmware";
    default: return std::string();
    }
}

std::vector<uint8_t> string(uint8_t index)
{
    if (index == 0)
        return {4, 0x03, 0x09, 0x04};  // English (United States)
    const std::string t = text(index);
    if (t.empty())
        return {};
    // bLength counts the two header bytes plus two per character; e.g. the 7-character serial
    // gives 16.
    std::vector<uint8_t> s{uint8_t(2 + 2 * t.size()), 0x03};
    for (char ch : t)
        le16(s, uint8_t(ch));          // the texts are ASCII
    return s;
}

} // namespace DfuDescriptors
