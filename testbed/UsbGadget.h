// A USB device on the VM's own emulated bus: a configfs gadget on dummy_hcd
// with one FunctionFS function whose interface and endpoints are served
// from user space. The host side of the same kernel enumerates it as a
// plugged-in device, so the real drivers (xpad, usbhid and the HID drivers
// above it) bind to it by its ids and interface class. Root only, in the
// test VM (modules dummy_hcd, libcomposite, usb_f_fs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TGadgetIds {
  std::uint16_t Vendor = 0, Product = 0, Device = 0x0100, Usb = 0x0200;
  std::uint8_t Class = 0, SubClass = 0, Protocol = 0;
  std::string Manufacturer, ProductName, Serial;
};

class TFfsGadget {
 public:
  // Makes gadget `tag` and its FunctionFS function, mounts it at
  // /dev/ffs-<tag> and gives ep0 the function's descriptors (a complete
  // FunctionFS v2 descriptors blob) and no strings. Error() says why not.
  TFfsGadget(const std::string& tag, const TGadgetIds& ids, const void* descriptors,
             std::size_t size);
  ~TFfsGadget();
  TFfsGadget(const TFfsGadget&) = delete;
  TFfsGadget& operator=(const TFfsGadget&) = delete;

  const std::string& Error() const { return FError; }
  int Ep0() const { return FEp0; }
  // The path of endpoint file n (1 is the first endpoint descriptor).
  std::string Endpoint(int n) const;
  // Plugged in: bound to the emulated controller.
  bool Bind();
  // Unplugged: the endpoints' waiting reads and writes end with an error.
  void Unbind();
  // Unbinds, closes ep0 and takes the gadget away; the caller has closed
  // its endpoints first.
  void Remove();

 private:
  std::string FError, FTag, FGadget, FMount;
  int FEp0 = -1;
};
