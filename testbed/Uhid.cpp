/*
 * Wraps the kernel's /dev/uhid protocol, in which one read or write carries one whole uhid_event.
 * UhidCreate yields the descriptor that the other calls take. A responder thread loops on UhidNext
 * and answers each get or set request with the matching call, while input reports may be written
 * from other threads. UhidDestroy ends that loop and closes the descriptor.
 */
#include "testbed/Uhid.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

void Copy(__u8* to, std::size_t room, const std::string& text) {
  // Relies on the caller's zeroed event: at most room - 1 bytes are written, so the last byte
  // stays 0 and a longer text is cut.
  std::strncpy(reinterpret_cast<char*>(to), text.c_str(), room - 1);
}

}  // namespace

int UhidCreate(const TUhidIdentity& identity) {
  const int fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  uhid_event ev{};
  ev.type = UHID_CREATE2;
  Copy(ev.u.create2.name, sizeof(ev.u.create2.name), identity.Name);
  Copy(ev.u.create2.phys, sizeof(ev.u.create2.phys), identity.Phys);
  Copy(ev.u.create2.uniq, sizeof(ev.u.create2.uniq), identity.Uniq);
  const std::size_t size = std::min(identity.DescriptorSize, sizeof(ev.u.create2.rd_data));
  ev.u.create2.rd_size = static_cast<__u16>(size);
  ev.u.create2.bus = identity.Bus;
  ev.u.create2.vendor = identity.Vendor;
  ev.u.create2.product = identity.Product;
  ev.u.create2.version = identity.Version;
  if (size) std::memcpy(ev.u.create2.rd_data, identity.Descriptor, size);
  if (write(fd, &ev, sizeof(ev)) != static_cast<ssize_t>(sizeof(ev))) {
    close(fd);
    return -1;
  }
  return fd;
}

void UhidInput(int fd, const unsigned char* report, std::size_t size) {
  uhid_event ev{};
  ev.type = UHID_INPUT2;
  size = std::min(size, sizeof(ev.u.input2.data));
  ev.u.input2.size = static_cast<__u16>(size);
  std::memcpy(ev.u.input2.data, report, size);
  (void)!write(fd, &ev, sizeof(ev));
}

bool UhidNext(int fd, const std::atomic<bool>& stop, uhid_event& event) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) < 0) return false;
    // Checked before the read, so a request already waiting is left unanswered once stop is set;
    // an idle device notices within about 50 ms.
    if (stop) return false;
    if (!(p.revents & POLLIN)) continue;
    event = uhid_event{};
    return read(fd, &event, sizeof(event)) > 0;
  }
}

void UhidAnswerGet(int fd, const uhid_event& asked, std::uint16_t error, const unsigned char* data,
                   std::size_t size) {
  uhid_event reply{};
  reply.type = UHID_GET_REPORT_REPLY;
  // The kernel matches a reply to its waiting request by this id.
  reply.u.get_report_reply.id = asked.u.get_report.id;
  reply.u.get_report_reply.err = error;
  size = std::min(size, sizeof(reply.u.get_report_reply.data));
  reply.u.get_report_reply.size = static_cast<__u16>(size);
  if (data && size) std::memcpy(reply.u.get_report_reply.data, data, size);
  (void)!write(fd, &reply, sizeof(reply));
}

void UhidAnswerSet(int fd, const uhid_event& set) {
  uhid_event reply{};
  reply.type = UHID_SET_REPORT_REPLY;
  reply.u.set_report_reply.id = set.u.set_report.id;
  (void)!write(fd, &reply, sizeof(reply));
}

std::vector<unsigned char> UhidOutput(const uhid_event& event) {
  const unsigned char* data = &event.u.output.data[0];
  const std::size_t size = std::min<std::size_t>(event.u.output.size, sizeof(event.u.output.data));
  return std::vector<unsigned char>(data, data + size);
}

void UhidDestroy(int& fd, std::atomic<bool>& stop, std::thread& responder) {
  if (fd < 0) return;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  (void)!write(fd, &ev, sizeof(ev));
  // Set before the join, or UhidNext would keep polling and the join never return. The close comes
  // last because the responder still uses fd until then; -1 makes a second call do nothing.
  stop = true;
  if (responder.joinable()) responder.join();
  close(fd);
  fd = -1;
}
