// The IP helper's TCP tables name the process that owns each listening socket; the process's
// token names its user, compared with the user this program runs as.
//
// Only a listener shown to be this user's counts as this user's. A process that cannot be
// opened for its token is another user's (or a protected system process): a process of
// this user at any integrity level can be queried that far. Process 0 and 4 are the system
// itself (the kernel's HTTP listener answers there), which is not the user's service.
//
// Wine on Linux names no owning process in these tables (every listener shows process 0,
// Wine's own programs' too), so there the Linux kernel's own tables are read instead, through
// Wine's drive Z:, which is the Linux root: they name each listener's uid, compared with the
// uid of this very process. Windows itself has no such export as wine_get_version, so it
// never takes that road.

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, whose types they use.
#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux_tcp_table.h"
#include "platform/listener_owner.h"
#include "platform/win32/unique_handle.h"

namespace miravue::platform {
namespace {

constexpr DWORD kIdleProcess = 0;
constexpr DWORD kSystemProcess = 4;
// The table can grow between asking its size and reading it; a few tries are enough.
constexpr int kTableTries = 4;

// The TCP table of listeners of one address family, with owning processes; no value when
// the system will not give it.
std::optional<std::vector<unsigned char>> ListenerTable(ULONG family) {
    DWORD size = 0;
    std::vector<unsigned char> table;
    for (int tries = 0; tries < kTableTries; ++tries) {
        const DWORD result = GetExtendedTcpTable(table.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == NO_ERROR) {
            return table;
        }
        if (result != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        // Room for the size asked, and for a few sockets opened in the meantime.
        table.assign(size + 16 * sizeof(MIB_TCP6ROW_OWNER_PID), 0);
        size = static_cast<DWORD>(table.size());
    }
    return std::nullopt;
}

// The owning processes of the listeners on `port` that a loopback connection reaches.
std::optional<std::vector<DWORD>> Ipv4Owners(std::uint16_t port) {
    const std::optional<std::vector<unsigned char>> bytes = ListenerTable(AF_INET);
    if (!bytes || bytes->size() < sizeof(DWORD)) {
        return std::nullopt;
    }
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(bytes->data());
    const std::size_t fits =
        (bytes->size() - offsetof(MIB_TCPTABLE_OWNER_PID, table)) / sizeof(MIB_TCPROW_OWNER_PID);
    std::vector<DWORD> owners;
    const DWORD loopback = htonl(INADDR_LOOPBACK);
    for (std::size_t i = 0; i < table->dwNumEntries && i < fits; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port &&
            (row.dwLocalAddr == loopback || row.dwLocalAddr == INADDR_ANY)) {
            owners.push_back(row.dwOwningPid);
        }
    }
    return owners;
}

// IPv6 listeners: on ::1 for IPv6, and the wildcard, which also takes IPv4 connections
// unless it is IPv6-only, which the table does not say.
std::optional<std::vector<DWORD>> Ipv6Owners(std::uint16_t port, bool loopbackToo) {
    const std::optional<std::vector<unsigned char>> bytes = ListenerTable(AF_INET6);
    if (!bytes || bytes->size() < sizeof(DWORD)) {
        return std::nullopt;
    }
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(bytes->data());
    const std::size_t fits =
        (bytes->size() - offsetof(MIB_TCP6TABLE_OWNER_PID, table)) / sizeof(MIB_TCP6ROW_OWNER_PID);
    std::vector<DWORD> owners;
    const unsigned char any[16] = {};
    const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (std::size_t i = 0; i < table->dwNumEntries && i < fits; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port &&
            (std::memcmp(row.ucLocalAddr, any, 16) == 0 ||
             (loopbackToo && std::memcmp(row.ucLocalAddr, loopback, 16) == 0))) {
            owners.push_back(row.dwOwningPid);
        }
    }
    return owners;
}

// The user SID of a process's token, in `buffer`; null when the token cannot be read.
PSID UserOfToken(HANDLE process, std::vector<unsigned char>& buffer) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) {
        return nullptr;
    }
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), ::TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) {
        return nullptr;
    }
    buffer.assign(size, 0);
    if (!GetTokenInformation(token.get(), ::TokenUser, buffer.data(), size, &size)) {
        return nullptr;
    }
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

bool IsThisUsersProcess(DWORD pid, PSID own) {
    if (pid == kIdleProcess || pid == kSystemProcess) {
        return false;
    }
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (process.get() == nullptr) {
        return false;
    }
    std::vector<unsigned char> buffer;
    const PSID sid = UserOfToken(process.get(), buffer);
    return sid != nullptr && EqualSid(sid, own) != FALSE;
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ListenerOwner OwnerByLinuxTables(LoopbackFamily family, std::uint16_t port) {
    std::optional<std::vector<Listener>> ipv4 = ListenersFromProcFile("Z:\\proc\\net\\tcp", false);
    std::optional<std::vector<Listener>> ipv6 = ListenersFromProcFile("Z:\\proc\\net\\tcp6", true);
    // The file is read by this process itself, so "self" is this program.
    const std::optional<std::uint32_t> uid = UidFromProcStatusFile("Z:\\proc\\self\\status");
    if (!ipv4 || !ipv6 || !uid) {
        return ListenerOwner::kUnknown;
    }
    ipv4->insert(ipv4->end(), ipv6->begin(), ipv6->end());
    return OwnerAmong(*ipv4, family, port, *uid);
}

}  // namespace

ListenerOwner LoopbackListenerOwner(LoopbackFamily family, std::uint16_t port) {
    if (RunningUnderWine()) {
        return OwnerByLinuxTables(family, port);
    }
    std::vector<DWORD> owners;
    if (family != LoopbackFamily::kIpv6) {
        const std::optional<std::vector<DWORD>> ipv4 = Ipv4Owners(port);
        if (!ipv4) {
            return ListenerOwner::kUnknown;
        }
        owners = *ipv4;
    }
    // A system without IPv6 has no IPv6 table, and no IPv6 listener either.
    const std::optional<std::vector<DWORD>> ipv6 =
        Ipv6Owners(port, family != LoopbackFamily::kIpv4);
    if (ipv6) {
        owners.insert(owners.end(), ipv6->begin(), ipv6->end());
    } else if (family == LoopbackFamily::kIpv6) {
        return ListenerOwner::kUnknown;
    }
    if (owners.empty()) {
        return ListenerOwner::kNobody;
    }
    std::vector<unsigned char> ownBuffer;
    const PSID own = UserOfToken(GetCurrentProcess(), ownBuffer);
    if (own == nullptr) {
        return ListenerOwner::kUnknown;
    }
    for (const DWORD pid : owners) {
        if (!IsThisUsersProcess(pid, own)) {
            return ListenerOwner::kAnotherUser;
        }
    }
    return ListenerOwner::kThisUser;
}

}  // namespace miravue::platform
