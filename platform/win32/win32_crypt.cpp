// crypt32 data protection on Linux: libsodium secretbox under a random 32-byte key of the
// current user. The key lives in its own folder, $XDG_CONFIG_HOME/tavro-keys (else
// ~/.config/tavro-keys), apart from the data it protects; it is created on the first
// protection and never replaced, since a new key would make every earlier blob unreadable.
// A key file or folder that is not the user's alone (a link, another owner, any access for
// group or others) is refused with ERROR_ACCESS_DENIED, as the system refuses a key it
// cannot trust.
//
// A blob is the magic "TVP1", the 24-byte nonce, then the sealed data (16-byte tag first).

#include "win32.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kMagic[4] = {'T', 'V', 'P', '1'};
constexpr std::size_t kHeaderSize = sizeof kMagic + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kOverhead = kHeaderSize + crypto_secretbox_MACBYTES;
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
static_assert(kKeySize == 32);

// Wipes the key when it goes out of scope, whatever path leaves the call.
struct Key {
    unsigned char bytes[kKeySize];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

BOOL fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

std::string keyFolder()
{
    std::string config;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd *pw = ::getpwuid(::geteuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        config = std::string(home) + "/.config";
    }
    return config + "/tavro-keys";
}

// Creates `path` and its missing parents, each 0700.
bool makeFolders(const std::string &path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Nobody but the owner may read, write or enter what holds the key.
bool privateMode(const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

enum class FolderState { Private, Missing, Refused };

// The key folder must be a real folder of ours, not a link to somewhere else, and closed to
// everyone else.
FolderState keyFolderState(const std::string &path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Refused;
    return S_ISDIR(st.st_mode) && privateMode(st) ? FolderState::Private : FolderState::Refused;
}

// Repeats a read(2) or write(2) of the rest until all `size` bytes have moved.
template <typename Step>
bool moveAll(std::size_t size, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

bool readAll(int fd, unsigned char *out, std::size_t size)
{
    return moveAll(size, [&](std::size_t done) { return ::read(fd, out + done, size - done); });
}

bool writeAll(int fd, const unsigned char *data, std::size_t size)
{
    return moveAll(size, [&](std::size_t done) { return ::write(fd, data + done, size - done); });
}

enum class KeyState { Loaded, Missing, Damaged, Exposed };

// Reads the key file: a regular file of ours holding exactly the key, readable by nobody
// else. A damaged key is reported rather than replaced; an exposed one is not used.
KeyState readKeyFile(const std::string &path, Key &key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Damaged;
    struct stat st{};
    KeyState state = KeyState::Damaged;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (!privateMode(st))
            state = KeyState::Exposed;
        else if (st.st_size == off_t(kKeySize) && readAll(fd, key.bytes, kKeySize))
            state = KeyState::Loaded;
    }
    ::close(fd);
    return state;
}

// Writes a fresh random key under a temporary name and links it into place, so that the
// key file appears complete or not at all, and a key that another process created first wins.
bool createKeyFile(const std::string &folder, const std::string &path)
{
    std::string temp = folder + "/.user.key.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    Key fresh;
    randombytes_buf(fresh.bytes, kKeySize);
    const bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, fresh.bytes, kKeySize)
        && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    return linked;
}

// Loads the user's key, creating it when asked and none exists yet. Gives the error the
// calls fail with, or ERROR_SUCCESS.
DWORD loadKey(Key &key, bool create)
{
    const std::string folder = keyFolder();
    if (folder.empty())
        return NTE_BAD_KEY_STATE;
    switch (keyFolderState(folder)) {
    case FolderState::Private:
        break;
    case FolderState::Refused: // a link, another user's folder, or one open to others
        return ERROR_ACCESS_DENIED;
    case FolderState::Missing:
        if (!create)
            return NTE_BAD_KEY_STATE;
        if (!makeFolders(folder))
            return NTE_BAD_KEY_STATE;
        if (keyFolderState(folder) != FolderState::Private)
            return ERROR_ACCESS_DENIED;
        break;
    }
    const std::string path = folder + "/user.key";
    KeyState state = readKeyFile(path, key);
    if (state == KeyState::Missing && create && createKeyFile(folder, path))
        state = readKeyFile(path, key);
    switch (state) {
    case KeyState::Loaded: return ERROR_SUCCESS;
    case KeyState::Exposed: return ERROR_ACCESS_DENIED;
    case KeyState::Missing:
    case KeyState::Damaged: break;
    }
    return NTE_BAD_KEY_STATE;
}

// The arguments this layer supports: an input blob, an output blob, the current user's scope.
bool validArguments(const DATA_BLOB *in, const DATA_BLOB *entropy,
                    const CRYPTPROTECT_PROMPTSTRUCT *prompt, DWORD flags, const DATA_BLOB *out)
{
    return in && out && (in->cbData == 0 || in->pbData) && !entropy && !prompt
        && (flags & ~CRYPTPROTECT_UI_FORBIDDEN) == 0;
}

} // namespace

extern "C" {

BOOL WINAPI CryptProtectData(DATA_BLOB *pDataIn, LPCWSTR, DATA_BLOB *pOptionalEntropy, PVOID,
                             CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct, DWORD dwFlags,
                             DATA_BLOB *pDataOut)
{
    if (!validArguments(pDataIn, pOptionalEntropy, pPromptStruct, dwFlags, pDataOut))
        return fail(pOptionalEntropy || pPromptStruct ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    if (pDataIn->cbData > DWORD(-1) - kOverhead)
        return fail(ERROR_INVALID_PARAMETER);
    if (sodium_init() < 0)
        return fail(NTE_BAD_KEY_STATE);

    Key key;
    if (const DWORD error = loadKey(key, true))
        return fail(error);

    const std::size_t size = kOverhead + pDataIn->cbData;
    auto *blob = static_cast<BYTE *>(std::malloc(size));
    if (!blob)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(blob, kMagic, sizeof kMagic);
    unsigned char *nonce = blob + sizeof kMagic;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(blob + kHeaderSize, pDataIn->pbData, pDataIn->cbData, nonce, key.bytes);

    pDataOut->cbData = DWORD(size);
    pDataOut->pbData = blob;
    return TRUE;
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB *pDataIn, LPWSTR *ppszDataDescr,
                               DATA_BLOB *pOptionalEntropy, PVOID,
                               CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct, DWORD dwFlags,
                               DATA_BLOB *pDataOut)
{
    if (!validArguments(pDataIn, pOptionalEntropy, pPromptStruct, dwFlags, pDataOut))
        return fail(pOptionalEntropy || pPromptStruct ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    const std::size_t size = pDataIn->cbData;
    if (size < kOverhead || std::memcmp(pDataIn->pbData, kMagic, sizeof kMagic) != 0)
        return fail(ERROR_INVALID_DATA);
    if (sodium_init() < 0)
        return fail(NTE_BAD_KEY_STATE);

    Key key;
    if (const DWORD error = loadKey(key, false))
        return fail(error);

    const std::size_t plainSize = size - kOverhead;
    // One byte at least, so that an empty value still comes back as a block to release.
    auto *plain = static_cast<BYTE *>(std::malloc(plainSize ? plainSize : 1));
    if (!plain)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    const unsigned char *nonce = pDataIn->pbData + sizeof kMagic;
    if (crypto_secretbox_open_easy(plain, pDataIn->pbData + kHeaderSize, size - kHeaderSize,
                                   nonce, key.bytes) != 0) {
        std::free(plain);
        return fail(ERROR_INVALID_DATA);
    }

    if (ppszDataDescr)
        *ppszDataDescr = nullptr;
    pDataOut->cbData = DWORD(plainSize);
    pDataOut->pbData = plain;
    return TRUE;
}

} // extern "C"
