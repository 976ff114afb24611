#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

namespace mardo::test {

inline constexpr uid_t Nobody = 65534;

// Everyone may read and enter it; no one but root may write to it.
inline constexpr std::filesystem::perms ReadOnlyFolder =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec | std::filesystem::perms::group_read |
    std::filesystem::perms::group_exec | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// The effective user for the life of the object: as root, file permissions
// do not bite, so the commands run as nobody and root comes back afterwards.
class EffectiveUser {
public:
    explicit EffectiveUser(bool unprivileged)
    {
        if (!unprivileged || ::geteuid() != 0)
            return;
        switched_ = true;
        (void)(::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0);
    }
    ~EffectiveUser()
    {
        if (switched_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;

    // Whether permissions bite now.
    static bool permissionsBite() { return ::geteuid() != 0; }

private:
    bool switched_ = false;
};

} // namespace mardo::test
