#pragma once
// One command-line style for the host tools, over getopt_long (glibc and
// MinGW-w64 both have it): options before or after the file arguments, "--"
// ends the options, -h/--help and --version, and one line on standard error
// for an option the tool does not know.
//
// Scan with an optstring that starts with ':' (so a missing value is told
// apart from an unknown option) and give every long option a value from
// kFirstLongOnlyOption on, also one with a one-letter twin such as --help
// and -h: a refused word is then told by its value alone.
#include <getopt.h>

#include <string>

// The values of long options start here, above every one-letter option.
constexpr int kFirstLongOnlyOption = 0x100;

// getopt_long keeps its place in globals: call before every scan of a
// command line, so that a program (or a test) can scan more than one.
void startOptionScan();

// What is wrong with the word getopt_long just refused, with `code` its
// result ('?' or ':'): `unknown option "--foo"`, `--format needs a value`,
// `--json takes no value`, `unknown option "-x"`.
std::string refusedOption(int code, char* const argv[]);

// The text of --version: "<program> <version>\n".
std::string versionText(const std::string& program);

// Runs `run` and turns what the C++ library throws out of it (std::bad_alloc
// above all) into one line on standard error, "<program>: out of memory" or
// "<program>: <what it says>", and `failureStatus`, instead of an abort.
// Then standard output is flushed: when any of it could not be written (a
// full disk, /dev/full, a closed pipe), "<program>: cannot write to standard
// output" and `failureStatus` end the run whatever `run` returned, so a lost
// output never passes for a result. `failureStatus` is the program's status
// for trouble, which no result shares.
int runReportingExceptions(const char* program, int failureStatus, int (*run)(int argc, char* argv[]), int argc,
                           char* argv[]);
