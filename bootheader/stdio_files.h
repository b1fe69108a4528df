#pragma once
// The host side of bootsmith's seam: C stdio files with 64-bit positions,
// and standard output.
#include "bootsmith_run.h"

class StdioFiles final : public FileOpener {
public:
    std::unique_ptr<BinaryFile> openForUpdate(const std::string& path) override;
};

class StdoutSink final : public MessageSink {
public:
    void print(const std::string& text) override;
};
