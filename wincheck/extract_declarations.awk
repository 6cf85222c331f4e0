# Lists what platform/win32/win32.h declares on Linux as X-macro lines for the Windows check:
# TAVRO_CONSTANT(name), TAVRO_TYPE(name), TAVRO_HANDLE(tag), TAVRO_RECORD(name),
# TAVRO_FIELD(record, field) and TAVRO_FUNCTION(name). Reads only the Linux branch, the part
# after the first top-level "#else". A pass defines the macros it needs before including the
# list; the others expand to nothing, and all six are undefined at its end.
BEGIN {
    own = 0
    depth = 0
    split("CONSTANT TYPE HANDLE RECORD FIELD FUNCTION", kinds, " ")
    for (i = 1; i <= 6; ++i) {
        parameters = kinds[i] == "FIELD" ? "(record, field)" : "(name)"
        print "#ifndef TAVRO_" kinds[i] "\n#define TAVRO_" kinds[i] parameters "\n#endif"
    }
}
END {
    for (i = 1; i <= 6; ++i)
        print "#undef TAVRO_" kinds[i]
}
!own { if ($0 ~ /^#else/) own = 1; next }

# Records: their fields at the first level (nested unions and structs count as one field when
# named), then the record itself.
depth == 0 && /^struct [A-Za-z_0-9]+ \{$/ { record = $2; depth = 1; next }
depth > 0 {
    line = $0
    opens = gsub(/\{/, "{", line)
    closes = gsub(/\}/, "}", line)
    if (depth == 1 && opens == 0 && closes == 0 && match($0, /[A-Za-z_][A-Za-z_0-9]*(\[[^]]*\])?;/)) {
        field = substr($0, RSTART, RLENGTH)
        sub(/(\[[^]]*\])?;$/, "", field)
        print "TAVRO_FIELD(" record ", " field ")"
    } else if (depth == 2 && closes == 1 && match($0, /\} *[A-Za-z_][A-Za-z_0-9]*;/)) {
        field = substr($0, RSTART, RLENGTH)
        gsub(/[} ;]/, "", field)
        print "TAVRO_FIELD(" record ", " field ")"
    }
    depth += opens - closes
    if (depth == 0)
        print "TAVRO_RECORD(" record ")"
    next
}

/^constexpr [A-Za-z_0-9]+ [A-Za-z_0-9]+ =/ { print "TAVRO_CONSTANT(" $3 ")"; next }

/^enum [A-Za-z_0-9]+ \{/ {
    print "TAVRO_TYPE(" $2 ")"
    line = $0
    while (match(line, /[A-Z_0-9]+ =/)) {
        name = substr(line, RSTART, RLENGTH - 2)
        print "TAVRO_CONSTANT(" name ")"
        line = substr(line, RSTART + RLENGTH)
    }
    next
}

/^typedef struct [A-Za-z_0-9]+ \*/ { print "TAVRO_HANDLE(" $3 ")" }

/^typedef / {
    if (match($0, /\(([A-Z]+ )?\*[A-Za-z_0-9]+\)/)) {
        name = substr($0, RSTART, RLENGTH)
        gsub(/.*\*|\)/, "", name)
    } else {
        name = $0
        sub(/;.*$/, "", name)
        sub(/^.*[ *]/, "", name)
    }
    print "TAVRO_TYPE(" name ")"
    next
}

/WINAPI [A-Za-z_0-9]+\(/ && !/^typedef/ {
    match($0, /WINAPI [A-Za-z_0-9]+\(/)
    name = substr($0, RSTART + 7, RLENGTH - 8)
    print "TAVRO_FUNCTION(" name ")"
}
