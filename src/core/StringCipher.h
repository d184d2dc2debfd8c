#pragma once
// The installation's string cipher: ARIA-192 (RFC 5794) in ECB mode with zero padding. It keeps stored
// passwords and protects the texts sent to the management server and the suite's programs, so its key and form
// must match theirs.
//
// The key is a setting of the installation: 24 bytes as 48 hex digits in the file "StringCipher.key" of the
// Setting folder, readable by its owner only. When the file is absent a random key is generated and stored.
// GetStringCipherKey is the one place that hands the key out.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using StringCipherKey = std::array<uint8_t, 24>;

// Output and input forms of the cipher text.
constexpr int kCipherFormBase64 = 0;
constexpr int kCipherFormHex = 1;  // upper-case "%02X" per byte (program arguments)

// Key selector 1 is the installation key; 0 names the same key.
constexpr int kCipherKeyInstallation = 1;

// Encrypts a UTF-8 text: converted to code page 949, padded with zero bytes to whole 16-byte blocks (always at
// least one pad byte, so "" gives one block), encrypted and written in the asked form. "" on failure (a text
// that code page 949 cannot hold, no key, an unknown form or selector), with a log line.
std::string AriaEncryptString(std::string_view text, int outputForm = kCipherFormBase64,
                              int keySelector = kCipherKeyInstallation);

// Decrypts a cipher text of the given form; the plain bytes are read up to the first zero byte and converted
// from code page 949 to UTF-8. "" for an empty input, or one that decodes to no whole blocks (logged).
std::string AriaDecryptString(std::string_view cipherText, int inputForm = kCipherFormBase64);

// The installation key from "<Setting>/StringCipher.key", created when absent. False (logged) when the file
// cannot be read, holds no valid key, or cannot be created.
bool GetStringCipherKey(StringCipherKey& key);
std::string GetStringCipherKeyPath();

// The same for a key file at a given path.
bool LoadStringCipherKey(const std::string& path, StringCipherKey& key);

// ARIA-192-ECB of whole 16-byte blocks under a key, without padding: false when the length is not a multiple of
// 16 or the cipher fails.
bool AriaEcbEncrypt(const StringCipherKey& key, std::string_view plain, std::string& cipher);
bool AriaEcbDecrypt(const StringCipherKey& key, std::string_view cipher, std::string& plain);
