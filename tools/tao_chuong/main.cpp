// tao_chuong: writes the alert chime "chuong.wav" (two soft bell tones, 16-bit mono PCM at
// 22,050 Hz, about 0.6 s) to the given path.
//   tao_chuong FILE
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void le16(std::vector<unsigned char>& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void le32(std::vector<unsigned char>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tao_chuong FILE\n");
    return 2;
  }
  constexpr int rate = 22050;
  constexpr double pi = 3.14159265358979323846;
  // A bell: a fundamental with a soft overtone, struck twice, each strike fading out.
  struct Tone {
    double start, freq;
  };
  const Tone tones[] = {{0.0, 1318.5}, {0.16, 1046.5}};
  const int n = int(rate * 0.62);
  std::vector<std::int16_t> pcm(n, 0);
  for (const Tone& t : tones) {
    for (int i = int(t.start * rate); i < n; ++i) {
      const double s = double(i) / rate - t.start;
      const double env = std::exp(-s * 7.0) * std::min(1.0, s * 400.0);
      const double v = env * (0.7 * std::sin(2 * pi * t.freq * s) + 0.3 * std::sin(2 * pi * 2.76 * t.freq * s));
      const double mixed = pcm[i] + v * 9000.0;
      pcm[i] = std::int16_t(std::max(-32767.0, std::min(32767.0, mixed)));
    }
  }
  std::vector<unsigned char> b;
  const std::uint32_t data = std::uint32_t(pcm.size() * 2);
  for (char c : {'R', 'I', 'F', 'F'}) b.push_back(c);
  le32(b, 36 + data);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(c);
  le32(b, 16);
  le16(b, 1);  // PCM
  le16(b, 1);  // mono
  le32(b, rate);
  le32(b, rate * 2);
  le16(b, 2);
  le16(b, 16);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(c);
  le32(b, data);
  for (std::int16_t s : pcm) le16(b, std::uint16_t(s));
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
