// Compiled by mingw-w64 only: our Win32 declarations (platform/win32/win32.h, its Linux
// branch) next to the system's own. Every constant, type, record field and function that we
// declare must match the system's value, size, signedness, offset and signature; any
// difference stops the compilation. The X-macro lists come from extract_declarations.awk.

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#define TAVRO_WIN32_OWN_DECLARATIONS
namespace own {
#include "win32/win32.h"
}
#undef TAVRO_WIN32_OWN_DECLARATIONS

// Our constants, read before the system's macros take their names.
#define TAVRO_CONSTANT(name) constexpr auto own_##name = own::name;
#include "declarations.inc"

// Our function-like and value macros give way to the system's.
#undef WINAPI
#undef CALLBACK
#undef IDC_ARROW
#undef LOWORD
#undef HIWORD
#undef MAKELPARAM
#undef HKEY_CURRENT_USER
#undef WTEXT
#undef TRUE
#undef FALSE

#include "win32/win32_system.h"

namespace check {

// The system's record for one of ours; void for nested records without a name.
template <class Own>
struct Counterpart {
    using type = void;
};

} // namespace check

#define TAVRO_HANDLE(tag)                                                                     \
    template <>                                                                               \
    struct check::Counterpart<own::tag> {                                                     \
        using type = ::tag;                                                                   \
    };
#define TAVRO_RECORD(name) TAVRO_HANDLE(name)
#include "declarations.inc"

namespace check {

template <class T>
constexpr bool isSigned()
{
    if constexpr (std::is_enum_v<T>)
        return std::is_signed_v<std::underlying_type_t<T>>;
    else
        return std::is_signed_v<T>;
}

template <class Own, class Real>
constexpr bool sameLayout();

template <class OwnArgs, class RealArgs>
struct SameArguments;
template <class... Own, class... Real>
struct SameArguments<std::tuple<Own...>, std::tuple<Real...>> {
    static constexpr bool value = sizeof...(Own) == sizeof...(Real)
                                  && (sameLayout<Own, Real>() && ...);
};

// Only plain function types of the target's one calling convention match: a function type
// with another convention or a variadic one is not a specialisation of these.
template <class F>
struct Function {
    static constexpr bool plain = false;
};
template <class R, class... A>
struct Function<R(A...)> {
    static constexpr bool plain = true;
    using Result = R;
    using Arguments = std::tuple<A...>;
};

// Whether a value of our type is laid out and passed as the system's: integers and enums of
// one size and signedness, pointers to such, arrays of one length, our records as the
// system's, functions with such results and arguments.
template <class Own, class Real>
constexpr bool sameLayout()
{
    if constexpr (std::is_const_v<Own> != std::is_const_v<Real>
                  || std::is_volatile_v<Own> != std::is_volatile_v<Real>) {
        return false;
    } else if constexpr (!std::is_same_v<Own, std::remove_cv_t<Own>>
                         || !std::is_same_v<Real, std::remove_cv_t<Real>>) {
        return sameLayout<std::remove_cv_t<Own>, std::remove_cv_t<Real>>();
    } else if constexpr (std::is_void_v<Own> || std::is_void_v<Real>) {
        return std::is_void_v<Own> && std::is_void_v<Real>;
    } else if constexpr ((std::is_integral_v<Own> || std::is_enum_v<Own>)
                         && (std::is_integral_v<Real> || std::is_enum_v<Real>)) {
        return sizeof(Own) == sizeof(Real) && isSigned<Own>() == isSigned<Real>();
    } else if constexpr (std::is_pointer_v<Own> && std::is_pointer_v<Real>) {
        return sameLayout<std::remove_pointer_t<Own>, std::remove_pointer_t<Real>>();
    } else if constexpr (std::is_array_v<Own> && std::is_array_v<Real>) {
        return std::extent_v<Own> == std::extent_v<Real>
               && sameLayout<std::remove_extent_t<Own>, std::remove_extent_t<Real>>();
    } else if constexpr (std::is_function_v<Own> && std::is_function_v<Real>) {
        if constexpr (Function<Own>::plain && Function<Real>::plain)
            return sameLayout<typename Function<Own>::Result, typename Function<Real>::Result>()
                   && SameArguments<typename Function<Own>::Arguments,
                                    typename Function<Real>::Arguments>::value;
        else
            return false;
    } else if constexpr (std::is_class_v<Own> || std::is_union_v<Own>) {
        using Mapped = typename Counterpart<Own>::type;
        if constexpr (std::is_void_v<Mapped>)
            return (std::is_class_v<Real> || std::is_union_v<Real>)
                   && sizeof(Own) == sizeof(Real) && alignof(Own) == alignof(Real);
        else
            return std::is_same_v<Mapped, Real>;
    } else {
        return false;
    }
}

// Values compared in our type's width, so that a DWORD of ours and the system's HRESULT or
// int literal with the same bits agree.
template <class Own, class Real>
constexpr bool sameValue(Own own, Real real)
{
    if constexpr (std::is_enum_v<Own>)
        return sameValue(std::underlying_type_t<Own>(own), real);
    else if constexpr (std::is_enum_v<Real>)
        return sameValue(own, std::underlying_type_t<Real>(real));
    else
        return static_cast<std::make_unsigned_t<Own>>(own)
               == static_cast<std::make_unsigned_t<Own>>(real);
}

} // namespace check

#define TAVRO_CONSTANT(name)                                                                  \
    static_assert(check::sameValue(own_##name, name), "constant differs: " #name);
#define TAVRO_TYPE(name)                                                                      \
    static_assert(check::sameLayout<own::name, ::name>(), "type differs: " #name);
#define TAVRO_RECORD(name)                                                                    \
    static_assert(sizeof(own::name) == sizeof(::name), "record size differs: " #name);        \
    static_assert(alignof(own::name) == alignof(::name), "record alignment differs: " #name);
#define TAVRO_FIELD(record, field)                                                            \
    static_assert(offsetof(own::record, field) == offsetof(::record, field),                  \
                  "field offset differs: " #record "." #field);                              \
    static_assert(check::sameLayout<decltype(own::record::field), decltype(::record::field)>(), \
                  "field type differs: " #record "." #field);
#define TAVRO_FUNCTION(name)                                                                  \
    static_assert(check::sameLayout<decltype(own::name), decltype(::name)>(),                 \
                  "function type differs: " #name);
#include "declarations.inc"

