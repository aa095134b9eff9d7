#pragma once
// Marks a stretch in which the program, not the user, changes an editor, so that the editor's
// user events stay silent; nests.
class TcxProgramChange {
public:
    explicit TcxProgramChange(int& depth) : depth_(depth) { ++depth_; }
    ~TcxProgramChange() { --depth_; }
    TcxProgramChange(const TcxProgramChange&) = delete;
    TcxProgramChange& operator=(const TcxProgramChange&) = delete;

private:
    int& depth_;
};
