#pragma once
// The contact sheet: one PNG grid of small frames of the show, each labelled with its show time
// and the scene's own time.

#include <string>
#include <vector>

class ContactSheet {
public:
    static constexpr int columns = 6;
    static constexpr int shrink = 5;        // a tile is the frame at a fifth of its size
    static constexpr int margin = 4;
    static constexpr int labelHeight = 20;  // two lines of text under each tile

    void start(int tileCount, int frameWidth, int frameHeight);
    // The height of a sheet of tileCount tiles of frames frameHeight high (a double: the
    // count may be far beyond any sheet).
    static double heightFor(double tileCount, int frameHeight);
    // Tile index from a frame read back bottom row first.
    void addTile(int index, const unsigned char* frameRgb, double showTime, double sceneTime);
    bool write(const std::string& path, std::string& error) const;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<unsigned char>& pixels() const { return pixels_; }

    // Top-left corner of a tile's picture in the sheet.
    int tileX(int index) const;
    int tileY(int index) const;
    int tileWidth() const { return frameWidth_ / shrink; }
    int tileHeight() const { return frameHeight_ / shrink; }

private:
    void drawText(int x, int y, const std::string& text);

    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> pixels_;   // RGB, top row first
};
