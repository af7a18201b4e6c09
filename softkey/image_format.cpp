#include "softkey/image_format.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/hid_bus.h"
#include "softkey/errors.h"

namespace softkey {
namespace {

constexpr char kMagic[8] = {'D', 'O', 'R', 'E', 'L', 'K', 'E', 'Y'};
constexpr size_t kHeaderSize = 16;
constexpr size_t kChecksumSize = 4;

// The encoding of the payload's fields, onto a sink that either appends
// the bytes (Writer) or compares them with bytes already there (Matcher).
// WritePayload drives both, so the two cannot differ by a field.
template <typename Sink>
class Encoder {
 public:
  void Raw(const uint8_t* data, size_t size) {
    if (size > 0) static_cast<Sink&>(*this).Put(data, size);
  }
  template <size_t N>
  void Raw(const std::array<uint8_t, N>& data) {
    Raw(data.data(), N);
  }
  void U8(uint8_t v) { Raw(&v, 1); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v),
                          static_cast<uint8_t>(v >> 8)};
    Raw(b, sizeof b);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Raw(b, sizeof b);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Text(const std::string& s) {
    U16(static_cast<uint16_t>(s.size()));
    Raw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  void Blob(const std::vector<uint8_t>& b) {
    U16(static_cast<uint16_t>(b.size()));
    Raw(b.data(), b.size());
  }
  template <size_t N>
  void Optional(const std::optional<std::array<uint8_t, N>>& key) {
    U8(key ? 1 : 0);
    Raw(key ? *key : std::array<uint8_t, N>{});
  }
  void Password(const PasswordRecord& p) {
    Raw(p.hash.salt);
    Raw(p.hash.hash);
    U32(p.hash.iterations);
    U8(p.current_attempts);
    U8(p.maximum_attempts);
  }
};

class Writer : public Encoder<Writer> {
 public:
  std::vector<uint8_t> bytes;
  void Put(const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  }
};

// Compares, without copying anything, the encoding with given bytes.
class Matcher : public Encoder<Matcher> {
 public:
  Matcher(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  // True when everything encoded matched and nothing is left over.
  bool Matched() const { return same_ && left_ == 0; }
  void Put(const uint8_t* data, size_t size) {
    if (!same_) return;
    if (size > left_ || std::memcmp(data_, data, size) != 0) {
      same_ = false;
      return;
    }
    data_ += size;
    left_ -= size;
  }

 private:
  const uint8_t* data_;
  size_t left_;
  bool same_ = true;
};

// Every read checks the remaining length; once a read fails, `ok` stays
// false and later reads yield zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool ok = true;
  bool AtEnd() const { return left_ == 0; }

  bool Raw(uint8_t* out, size_t size) {
    if (size == 0) return ok;
    if (!ok || left_ < size) {
      ok = false;
      std::memset(out, 0, size);
      return false;
    }
    std::memcpy(out, data_, size);
    data_ += size;
    left_ -= size;
    return true;
  }
  template <size_t N>
  void Raw(std::array<uint8_t, N>& out) {
    Raw(out.data(), N);
  }
  uint8_t U8() {
    uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  std::string Text(size_t limit) {
    const size_t size = U16();
    if (size > limit) ok = false;
    if (!ok) return {};
    std::string s(size, '\0');
    Raw(reinterpret_cast<uint8_t*>(s.data()), size);
    return s;
  }
  std::vector<uint8_t> Blob(size_t limit) {
    const size_t size = U16();
    if (size > limit) ok = false;
    if (!ok) return {};
    std::vector<uint8_t> b(size);
    Raw(b.data(), size);
    return b;
  }
  template <size_t N>
  std::optional<std::array<uint8_t, N>> Optional() {
    const uint8_t present = U8();
    std::array<uint8_t, N> key{};
    Raw(key);
    if (present > 1) ok = false;
    if (present == 0) return std::nullopt;
    return key;
  }
  PasswordRecord Password() {
    PasswordRecord p;
    Raw(p.hash.salt);
    Raw(p.hash.hash);
    p.hash.iterations = U32();
    p.current_attempts = U8();
    p.maximum_attempts = U8();
    return p;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

template <typename Sink>
void WritePayload(const KeyState& s, Encoder<Sink>& w) {
  w.Text(s.key_id);
  w.U32(s.hid);
  w.U32(s.type);
  w.U8(s.level);
  w.Text(s.firmware_version);
  w.Text(s.product_name);
  w.Text(s.soft_id);
  w.U16(s.vendor);
  w.U16(s.product);
  w.Password(s.user);
  w.Password(s.admin);
  w.I32(s.led);
  w.Raw(s.data);
  for (const ModuleCell& cell : s.modules) {
    w.I32(cell.value);
    w.I32(cell.mode);
  }
  w.Text(s.autorun);
  w.U8(s.launch_mode);
  w.U32(s.max_clients);
  w.Raw(s.valid_time);
  w.Blob(s.des_key);
  w.Blob(s.triple_des_key);
  w.Blob(s.sm4_key);
  w.Blob(s.hmac_md5_key);
  w.Blob(s.hmac_sha1_key);
  w.Optional(s.sm2_private);
  w.Optional(s.sm2_public);
}

void ReadPayload(Reader& r, KeyState& s) {
  s.key_id = r.Text(platform::hid_bus::kMaxKeyIdLength);
  s.hid = r.U32();
  s.type = r.U32();
  s.level = r.U8();
  s.firmware_version = r.Text(kMaxFirmwareLength);
  s.product_name = r.Text(kMaxProductNameLength);
  s.soft_id = r.Text(kMaxSoftIdLength);
  s.vendor = r.U16();
  s.product = r.U16();
  s.user = r.Password();
  s.admin = r.Password();
  s.led = r.I32();
  r.Raw(s.data);
  for (ModuleCell& cell : s.modules) {
    cell.value = r.I32();
    cell.mode = r.I32();
  }
  s.autorun = r.Text(kMaxAutorunLength);
  s.launch_mode = r.U8();
  s.max_clients = r.U32();
  r.Raw(s.valid_time);
  s.des_key = r.Blob(8);
  s.triple_des_key = r.Blob(24);
  s.sm4_key = r.Blob(16);
  s.hmac_md5_key = r.Blob(kMaxHmacKeyLength);
  s.hmac_sha1_key = r.Blob(kMaxHmacKeyLength);
  s.sm2_private = r.Optional<crypto::kSm2PrivateKeySize>();
  s.sm2_public = r.Optional<crypto::kSm2PublicKeySize>();
}

bool ValidPassword(const PasswordRecord& p) {
  return p.maximum_attempts >= 1 && p.current_attempts <= p.maximum_attempts &&
         p.hash.iterations >= 1 && p.hash.iterations <= kMaxPasswordIterations;
}

bool ValidCipherKey(const std::vector<uint8_t>& key, crypto::Cipher cipher) {
  return key.empty() || crypto::ValidKeySize(cipher, key.size());
}

// Limits that the reader does not check by itself.
bool ValidFields(const KeyState& s) {
  if (!platform::hid_bus::IsValidKeyId(s.key_id)) return false;
  if (!ValidPassword(s.user) || !ValidPassword(s.admin)) return false;
  if (s.led < kLedOff || s.led > kLedBlink) return false;
  for (const ModuleCell& cell : s.modules) {
    if (cell.value < 0) return false;
    if (cell.mode != kModuleFixed && cell.mode != kModuleDecreasable) {
      return false;
    }
  }
  return s.launch_mode <= kLaunchProgram && s.max_clients <= 0xFFFF &&
         IsValidClock(s.valid_time) &&
         ValidCipherKey(s.des_key, crypto::Cipher::kDes) &&
         ValidCipherKey(s.triple_des_key, crypto::Cipher::kTripleDes) &&
         ValidCipherKey(s.sm4_key, crypto::Cipher::kSm4);
}

uint32_t ReadLe32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t ImageChecksum(const uint8_t* bytes, size_t size) {
  // CRC-32 (IEEE); images are far below zlib's uInt range.
  return static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(size)));
}

// Everything but the data area's 4096 bytes takes far less than this.
constexpr size_t kUsualPayloadSize = kDataAreaSize + 2048;

std::vector<uint8_t> SerializeImage(const KeyState& state) {
  Writer payload;
  payload.bytes.reserve(kUsualPayloadSize);
  WritePayload(state, payload);
  Writer image;
  image.bytes.reserve(kHeaderSize + payload.bytes.size() + kChecksumSize);
  image.Raw(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
  image.U16(kImageVersion);
  image.U16(0);
  image.U32(static_cast<uint32_t>(payload.bytes.size()));
  image.Raw(payload.bytes.data(), payload.bytes.size());
  image.U32(ImageChecksum(image.bytes.data(), image.bytes.size()));
  crypto::Wipe(payload.bytes);  // holds the key's secrets
  return std::move(image.bytes);
}

bool IsImageOf(const KeyState& state, const std::vector<uint8_t>& image) {
  if (image.size() < kHeaderSize + kChecksumSize) return false;
  Matcher header(image.data(), kHeaderSize);
  header.Raw(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
  header.U16(kImageVersion);
  header.U16(0);
  const size_t payload_size = image.size() - kHeaderSize - kChecksumSize;
  header.U32(static_cast<uint32_t>(payload_size));
  Matcher payload(image.data() + kHeaderSize, payload_size);
  WritePayload(state, payload);
  // The checksum is a function of the bytes before it, and the image was
  // checked when read or made when written.
  return header.Matched() && payload.Matched();
}

uint32_t ParseImage(const uint8_t* bytes, size_t size, KeyState& state) {
  if (size < kHeaderSize + kChecksumSize || size > kMaxImageSize ||
      std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    return kErrImageDamaged;
  }
  const size_t payload_size = ReadLe32(bytes + 12);
  if (payload_size != size - kHeaderSize - kChecksumSize ||
      ReadLe32(bytes + size - kChecksumSize) !=
          ImageChecksum(bytes, size - kChecksumSize)) {
    return kErrImageDamaged;
  }
  const uint16_t version = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  if (version != kImageVersion) return kErrImageVersion;

  Reader reader(bytes + kHeaderSize, payload_size);
  KeyState parsed;
  ReadPayload(reader, parsed);
  if (!reader.ok || !reader.AtEnd() || !ValidFields(parsed)) {
    return kErrImageDamaged;
  }
  state = std::move(parsed);
  return kOk;
}

}  // namespace softkey
