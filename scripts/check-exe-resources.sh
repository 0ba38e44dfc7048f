#!/usr/bin/env bash
# Reads a Windows program's resources back with wrestool and checks that it
# declares itself as kestrune.exe must:
#  - its application manifest (resource 1 of type RT_MANIFEST) is well-formed
#    and asks for administrator rights (requireAdministrator: the edge sets
#    its adapter's address with them), names Windows 10/11 as supported, sets
#    per-monitor DPI awareness v2 with per-monitor as the fallback, and the
#    UTF-8 code page;
#  - its first icon (the one Explorer shows) holds 16, 24, 32, 48 and 256
#    pixel images in 32-bit colour, and is named GLFW_ICON, the icon GLFW
#    gives the program's windows;
#  - its version information has file and product version VERSION (fixed and
#    as text), product name "Kestrune", file description "Kestrune System",
#    original file name kestrune.exe, in a string table that the translation
#    list names (Explorer shows nothing otherwise).
#  - it imports before main only Known DLLs, which Windows always takes from
#    System32; any other DLL it uses is delay-loaded (loaded by name after
#    the program has restricted its DLL search to System32), never found
#    beside the program. With --imports only this is checked (edge.exe).
# Prints the fields as Explorer's Properties show them; on any missing or wrong
# field prints why and exits 1.
#   scripts/check-exe-resources.sh EXE VERSION
#   scripts/check-exe-resources.sh --imports EXE
set -euo pipefail
imports_only=0
if (($# == 2)) && [[ "$1" == --imports ]]; then
  imports_only=1
  shift
  set -- "$1" ""
fi
if (($# != 2)); then
  echo "usage: $0 EXE VERSION | --imports EXE" >&2
  exit 2
fi
exe="$1" version="$2"
fail() { echo "check-exe-resources: $(basename "$exe"): $*" >&2; exit 1; }
[[ -f "$exe" ]] || fail "no such file"

# --- Imports: the import table (objdump), and the delay-load descriptors
# found in the image (GNU ld leaves the PE header's delay-import entry empty).
# Windows 10/11's Known DLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs), and ntdll, which every process has before anything else.
known_dlls=(advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
  normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)
command -v x86_64-w64-mingw32-objdump >/dev/null || fail "x86_64-w64-mingw32-objdump (binutils-mingw-w64) is not installed"
static_imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
for dll in $static_imports; do
  lower="$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")"
  [[ " ${known_dlls[*]} " == *" $lower "* ]] ||
    fail "imports $dll before main, which is not a Known DLL: Windows looks for it beside the program first (delay-load it)"
done
delay_loaded="$(perl - "$exe" <<'PERL'
use strict;
use warnings;
open(my $fh, '<:raw', $ARGV[0]) or die "cannot read the program\n";
# Read where needed: the debug information is most of an unstripped program.
sub at {
    my ($offset, $length) = @_;
    my $bytes = '';
    sysseek($fh, $offset, 0) and sysread($fh, $bytes, $length);
    return $bytes . ("\0" x ($length - length $bytes));
}
sub u16 { unpack('v', at($_[0], 2)) }
sub u32 { unpack('V', at($_[0], 4)) }
my $pe = u32(0x3c);
die "not a PE file\n" unless at($pe, 4) eq "PE\0\0";
my $sections = u16($pe + 6);
my $optional = $pe + 24;
my $image_size = u32($optional + 56);
my $table = $optional + u16($pe + 20);
my @sections = map {
    my $s = $table + 40 * $_;
    [unpack('Z8', at($s, 8)), u32($s + 12), u32($s + 8), u32($s + 20), u32($s + 16)]
} 0 .. $sections - 1;
sub offset {
    my ($rva) = @_;
    for my $s (@sections) {
        my (undef, $va, $vsize, $raw, $rsize) = @$s;
        return $raw + $rva - $va if $rva >= $va && $rva < $va + $rsize;
    }
    return undef;
}
# A descriptor: attributes 1, then the RVAs of the DLL's name, its handle,
# its import address table and its name table, all inside the image.
my %names;
for my $s (@sections) {
    my ($section, $va, $vsize, $raw, $rsize) = @$s;
    next if $section =~ /^\.debug/ || $rsize < 32;
    my @words = unpack('V*', at($raw, $rsize & ~3));
    for (my $i = 0; $i + 8 <= @words; ++$i) {
        next unless $words[$i] == 1;
        my @rva = @words[$i + 1 .. $i + 4];
        next if grep { $_ == 0 || $_ >= $image_size } @rva;
        my $name_at = offset($rva[0]);
        next unless defined $name_at && defined offset($rva[2]) && defined offset($rva[3]);
        my ($name) = at($name_at, 64) =~ /^([A-Za-z0-9_.-]+\.dll)\0/i;
        $names{$name} = 1 if defined $name;
    }
}
print join(' ', sort { lc $a cmp lc $b } keys %names), "\n";
PERL
)" || fail "the program's sections cannot be read"
imports_line="$(basename "$exe") imports: before main only Known DLLs (${static_imports% }); delay-loaded: ${delay_loaded:-none}"
if ((imports_only)); then
  echo "$imports_line"
  exit 0
fi
command -v wrestool >/dev/null || fail "wrestool (icoutils) is not installed"
command -v xmllint >/dev/null || fail "xmllint (libxml2-utils) is not installed"
command -v icotool >/dev/null || fail "icotool (icoutils) is not installed"

# A.B.C as the four numbers of the fixed version: A.B.C.0.
IFS=. read -r -a parts <<<"$version"
while ((${#parts[@]} < 4)); do parts+=(0); done
version_quad="$(IFS=.; echo "${parts[*]:0:4}")"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-resources.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# --- Application manifest
wrestool -x --raw --type=24 --name=1 "$exe" >"$work/manifest.xml" 2>/dev/null || true
[[ -s "$work/manifest.xml" ]] || fail "no application manifest (resource 1 of type RT_MANIFEST)"
xmllint --noout "$work/manifest.xml" 2>"$work/xmllint.txt" ||
  fail "the manifest is not well-formed XML (Windows would refuse to start the program): $(head -n1 "$work/xmllint.txt")"

asm_v1='urn:schemas-microsoft-com:asm.v1'
asm_v3='urn:schemas-microsoft-com:asm.v3'
compat='urn:schemas-microsoft-com:compatibility.v1'
ws2005='http://schemas.microsoft.com/SMI/2005/WindowsSettings'
ws2016='http://schemas.microsoft.com/SMI/2016/WindowsSettings'
ws2019='http://schemas.microsoft.com/SMI/2019/WindowsSettings'
# One step of a path: an element by namespace and name.
el() { echo "*[namespace-uri()='$1' and local-name()='$2']"; }
xpath() { xmllint --xpath "$1" "$work/manifest.xml" 2>/dev/null || true; }
text_at() { xpath "normalize-space($1)"; }

root="/$(el "$asm_v1" assembly)"
[[ "$(xpath "count($root)")" == 1 ]] || fail "the manifest's root is not an assembly element of $asm_v1"
privileges="$root/$(el "$asm_v3" trustInfo)/$(el "$asm_v3" security)/$(el "$asm_v3" requestedPrivileges)"
[[ "$(xpath "count(//*[local-name()='requestedExecutionLevel'])")" == 1 ]] ||
  fail "the manifest needs exactly one requestedExecutionLevel"
level="$(text_at "$privileges/$(el "$asm_v3" requestedExecutionLevel)/@level")"
[[ "$level" == requireAdministrator ]] || fail "requested execution level \"$level\", expected \"requireAdministrator\""
ui_access="$(text_at "$privileges/$(el "$asm_v3" requestedExecutionLevel)/@uiAccess")"
[[ -z "$ui_access" || "$ui_access" == false ]] || fail "uiAccess \"$ui_access\", expected \"false\""

windows_10_and_11='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
supported="$root/$(el "$compat" compatibility)/$(el "$compat" application)/$(el "$compat" supportedOS)"
[[ "$(xpath "count($supported[@Id='$windows_10_and_11'])")" == 1 ]] ||
  fail "the manifest does not name Windows 10/11 ($windows_10_and_11) as a supported OS"

settings="$root/$(el "$asm_v3" application)/$(el "$asm_v3" windowsSettings)"
dpi_aware="$(text_at "$settings/$(el "$ws2005" dpiAware)")"
[[ "$dpi_aware" == true/pm ]] || fail "dpiAware \"$dpi_aware\", expected \"true/pm\" (per monitor)"
dpi_awareness="$(text_at "$settings/$(el "$ws2016" dpiAwareness)")"
[[ "$(tr -d ' ' <<<"$dpi_awareness")" == PerMonitorV2,PerMonitor ]] ||
  fail "dpiAwareness \"$dpi_awareness\", expected \"PerMonitorV2, PerMonitor\""
code_page="$(text_at "$settings/$(el "$ws2019" activeCodePage)")"
[[ "$code_page" == UTF-8 ]] || fail "activeCodePage \"$code_page\", expected \"UTF-8\""

# --- Icon: the first icon group in the resource directory, as Explorer takes it.
first_icon="$(wrestool -l --type=14 "$exe" 2>/dev/null | sed -n 's/.*--name=\([^ ]*\).*/\1/p' | head -n1)"
[[ -n "$first_icon" ]] || fail "no icon (no resource of type RT_GROUP_ICON)"
first_icon="${first_icon//\'/}"
[[ "$first_icon" == GLFW_ICON ]] || fail "the first icon is \"$first_icon\", expected \"GLFW_ICON\" (the one GLFW gives its windows)"
wrestool -x --type=14 --name="$first_icon" "$exe" >"$work/icon.ico" 2>/dev/null || true
[[ -s "$work/icon.ico" ]] || fail "the icon $first_icon cannot be read"
icotool -l "$work/icon.ico" >"$work/icon.txt" 2>/dev/null || fail "the icon $first_icon is malformed"
for size in 16 24 32 48 256; do
  grep -q -- "--width=$size --height=$size --bit-depth=32 " "$work/icon.txt" ||
    fail "the icon $first_icon has no ${size}x$size image in 32-bit colour (it has: $(sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=\([0-9]*\).*/\1x\2@\3/p' "$work/icon.txt" | tr '\n' ' '))"
done
icon_sizes="$(sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' "$work/icon.txt" | tr '\n' ' ')"

# --- Version information: the VS_VERSIONINFO tree, walked node by node.
wrestool -x --raw --type=16 --name=1 "$exe" >"$work/version.bin" 2>/dev/null || true
[[ -s "$work/version.bin" ]] || fail "no version information (resource 1 of type RT_VERSION)"
perl - "$work/version.bin" >"$work/version.txt" 2>"$work/version.err" <<'PERL' ||
use strict;
use warnings;
binmode STDOUT, ':utf8';
open(my $fh, '<:raw', $ARGV[0]) or die "cannot read the version resource\n";
my $data = do { local $/; <$fh> };
my $size = length $data;

sub u16 { unpack('v', substr($data, $_[0], 2)) }
sub u32 { unpack('V', substr($data, $_[0], 4)) }
sub align4 { ($_[0] + 3) & ~3 }
# A NUL-terminated UTF-16LE string at $pos, before $end: (text, offset after the NUL).
sub wstr {
    my ($pos, $end) = @_;
    my @units;
    while (1) {
        die "a string runs past its node at offset $pos\n" if $pos + 2 > $end;
        my $u = u16($pos);
        $pos += 2;
        last if $u == 0;
        push @units, $u;
    }
    my $text = '';
    for (my $i = 0; $i < @units; ++$i) {
        my $u = $units[$i];
        if ($u >= 0xD800 && $u < 0xDC00 && $i + 1 < @units) {
            $u = 0x10000 + (($u - 0xD800) << 10) + ($units[++$i] - 0xDC00);
        }
        $text .= chr($u);
    }
    return ($text, $pos);
}
# One node: length, value length, type, key, value, children.
sub node {
    my ($pos, $limit) = @_;
    die "a node header runs past its parent at offset $pos\n" if $pos + 6 > $limit;
    my ($length, $value_length, $type) = (u16($pos), u16($pos + 2), u16($pos + 4));
    my $end = $pos + $length;
    die "a node at offset $pos claims $length bytes, more than its parent holds\n" if $length < 6 || $end > $limit;
    die "a node at offset $pos has type $type\n" if $type > 1;
    my ($key, $after_key) = wstr($pos + 6, $end);
    my $value_pos = align4($after_key);
    my $value_bytes = $type == 1 ? 2 * $value_length : $value_length;
    die "the value of \"$key\" runs past its node\n" if $value_pos + $value_bytes > $end;
    my $children_pos = align4($value_pos + $value_bytes);
    my @children;
    while ($children_pos < $end) {
        my $child = node($children_pos, $end);
        push @children, $child;
        $children_pos = align4($child->{end});
    }
    return {key => $key, type => $type, value_pos => $value_pos, value_length => $value_length,
            value_bytes => $value_bytes, end => $end, children => \@children};
}

my $root = node(0, $size);
die "the root is \"$root->{key}\", not VS_VERSION_INFO\n" unless $root->{key} eq 'VS_VERSION_INFO';
die "the fixed file information is $root->{value_bytes} bytes, not 52\n" unless $root->{value_bytes} == 52;
my $f = $root->{value_pos};
die "the fixed file information's signature is wrong\n" unless u32($f) == 0xFEEF04BD;
my $quad = sub { my ($ms, $ls) = (u32($_[0]), u32($_[0] + 4));
                 join('.', $ms >> 16, $ms & 0xFFFF, $ls >> 16, $ls & 0xFFFF) };
print "FixedFileVersion=", $quad->($f + 8), "\n";
print "FixedProductVersion=", $quad->($f + 16), "\n";
printf "FileFlags=0x%08X\n", u32($f + 28) & u32($f + 24);
printf "FileOS=0x%08X\n", u32($f + 32);
printf "FileType=0x%08X\n", u32($f + 36);

for my $block (@{$root->{children}}) {
    if ($block->{key} eq 'StringFileInfo') {
        for my $table (@{$block->{children}}) {
            for my $string (@{$table->{children}}) {
                die "\"$string->{key}\" is not a text value\n" unless $string->{type} == 1;
                my ($text, $after) = $string->{value_bytes} ? wstr($string->{value_pos}, $string->{end}) : ('', 0);
                my $units = ($after - $string->{value_pos}) / 2;
                die "the length of \"$string->{key}\" ($string->{value_length}) does not match its text\n"
                    if $string->{value_bytes} && $string->{value_length} != $units && $string->{value_length} != $units - 1;
                print "String.$table->{key}.$string->{key}=$text\n";
            }
        }
    } elsif ($block->{key} eq 'VarFileInfo') {
        for my $var (@{$block->{children}}) {
            next unless $var->{key} eq 'Translation';
            for (my $p = $var->{value_pos}; $p + 4 <= $var->{value_pos} + $var->{value_bytes}; $p += 4) {
                printf "Translation=%04X%04X\n", u16($p), u16($p + 2);
            }
        }
    }
}
PERL
  fail "the version information is malformed: $(head -n1 "$work/version.err")"

field() { sed -n "s/^$1=//p" "$work/version.txt" | head -n1; }
check_field() { # name, expected, label
  local got
  got="$(field "$1")"
  [[ "$got" == "$2" ]] || fail "$3 is \"$got\", expected \"$2\""
}
check_field FixedFileVersion "$version_quad" "the fixed file version"
check_field FixedProductVersion "$version_quad" "the fixed product version"
check_field FileType 0x00000001 "the file type (VFT_APP)"
check_field FileOS 0x00040004 "the file OS (VOS_NT_WINDOWS32)"
check_field FileFlags 0x00000000 "the file flags (debug, pre-release, patched, ...)"

# Explorer reads the strings from the table that the first translation names.
table="$(field Translation)"
[[ -n "$table" ]] || fail "no translation in the version information"
grep -q "^String\.$table\." "$work/version.txt" ||
  fail "no string table $table, which the translation names (tables: $(sed -n 's/^String\.\([^.]*\)\..*/\1/p' "$work/version.txt" | sort -u | tr '\n' ' '))"
string() { field "String\\.$table\\.$1"; }
check_string() { # key, expected
  local got
  got="$(string "$1")"
  [[ "$got" == "$2" ]] || fail "$1 is \"$got\", expected \"$2\""
}
check_string FileDescription "Kestrune System"
check_string FileVersion "$version"
check_string ProductName "Kestrune"
check_string ProductVersion "$version"
check_string OriginalFilename "kestrune.exe"

language="$table"
[[ "$table" == 040904B0 ]] && language="English (United States), Unicode"
echo "$(basename "$exe") manifest: execution level $level; supported OS Windows 10/11;" \
  "DPI awareness $dpi_awareness (dpiAware $dpi_aware); active code page $code_page"
echo "$imports_line"
echo "$(basename "$exe") icon: $first_icon, ${icon_sizes% } in 32-bit colour"
echo "$(basename "$exe") properties: File description: $(string FileDescription);" \
  "File version: $(field FixedFileVersion); Product name: $(string ProductName);" \
  "Product version: $(string ProductVersion); Original filename: $(string OriginalFilename);" \
  "Language: $language"
