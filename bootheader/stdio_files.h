#pragma once
// The host side of bootsmith's seam: C stdio files with 64-bit positions,
// named by UTF-8 paths (the wide API on Windows), and standard output.
#include "bootsmith_run.h"

class StdioFiles final : public FileOpener {
public:
    std::unique_ptr<BinaryFile> openForUpdate(const std::string& path) override;
    std::unique_ptr<BinaryFile> openForReading(const std::string& path) override;
    bool mayUpdate(const std::string& path) override;
};

class StdoutSink final : public MessageSink {
public:
    void print(const std::string& text) override;
};
