#!/usr/bin/env python3
"""The layers below the system's: core/ and cli/ include no system header,
switch on no platform, and make no system call. Those live in system/.

    tools/check_layers.py [REPOSITORY]
"""
import pathlib
import re
import sys

LAYERS = ("core", "cli")

# The C++ standard library, the processor's vector intrinsics (a
# compiler's, not a system's), and the JSON reader (a library's).
ALLOWED = set("""
algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes climits cmath
compare concepts cstddef cstdint cstdio cstdlib cstring ctime cwchar deque exception filesystem functional
initializer_list iomanip ios iosfwd iostream istream iterator limits list map memory new numeric optional
ostream queue random ranges set span sstream stdexcept string string_view system_error tuple type_traits
unordered_map unordered_set utility variant vector
immintrin.h emmintrin.h
nlohmann/json.hpp
""".split())

PLATFORM_SWITCH = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__unix__|__linux__|__APPLE__|"
                             r"__MINGW32__|_MSC_VER|MADV_\w+|O_\w+)\b")
SYSTEM_CALL = re.compile(r"\b(madvise|mmap|munmap|sysconf|isatty|_isatty|fileno|_fileno|fsync|fdatasync|"
                         r"iconv\w*|GetStdHandle|WriteConsole\w*|ReadConsole\w*|MultiByteToWideChar|"
                         r"WideCharToMultiByte|CreateFile\w*|GetLastError|fopen|freopen|getenv|"
                         r"strerror)\s*\(|(?<![\w:>])::(open|read|write|close)\s*\(")


def problems(root):
    for layer in LAYERS:
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in (".h", ".cc"):
                continue
            name = path.relative_to(root)
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line.split("//", 1)[0]
                include = re.match(r'\s*#\s*include\s*<([^>]+)>', code)
                if include and include.group(1) not in ALLOWED:
                    yield f"{name}:{number}: includes the system header <{include.group(1)}>"
                if PLATFORM_SWITCH.match(code):
                    yield f"{name}:{number}: switches on the platform: {code.strip()}"
                call = SYSTEM_CALL.search(code)
                if call:
                    yield f"{name}:{number}: calls the system: {call.group(1) or call.group(2)}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = list(problems(root))
    for p in found:
        print(p)
    if found:
        print("system calls and system headers belong in system/, one file per platform where they differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
