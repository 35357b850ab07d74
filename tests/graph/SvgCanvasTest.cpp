#include "SvgCanvas.h"

#include "DrawGraph.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The mapping the plotter sets for a graph of W × H pixels.
void MapLikeTheGraph(SvgCanvas& svg)
{
    svg.SetWindowExt(10000, 10000);
    svg.SetViewportExt(svg.Width() - 1, -(svg.Height() - 1));
    svg.SetViewportOrg(1, svg.Height() - 1);
}

TEST(SvgCanvas, WritesAWholeDocumentInPixelsOfTheWindow)
{
    // 201 × 101: a logical unit is 0.02 pixels across and 0.01 up; (X, Y) lands on
    // (1 + X·200/10000, 100 − Y·100/10000), rounded, drawn at that pixel's centre.
    SvgCanvas svg(201, 101);
    svg.FillSolidRect(PixelRect{1, 1, 200, 100}, Rgb{255, 255, 255});
    MapLikeTheGraph(svg);
    svg.SelectPen(Pen{5, Rgb{0, 0, 0}});
    svg.MoveTo(300, 300);
    svg.LineTo(9700, 300);
    svg.LineTo(9700, 9700);
    svg.MoveTo(0, 10000);
    svg.LineTo(10000, 0);
    svg.SelectPen(Pen{250, Rgb{0, 0, 153}});
    svg.SelectBrush(Brush{Rgb{0, 0, 153}});
    svg.Ellipse(4750, 4750, 5250, 5250);
    svg.DrawPicture(0, 0);

    EXPECT_EQ(svg.Document(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"201\" "
              "height=\"101\" viewBox=\"0 0 201 101\">\n"
              "<rect x=\"1\" y=\"1\" width=\"199\" height=\"99\" fill=\"#ffffff\"/>\n"
              "<path d=\"M7.5 97.5 L195.5 97.5 L195.5 3.5 M1.5 0.5 L201.5 100.5\" "
              "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" stroke-linecap=\"round\" "
              "stroke-linejoin=\"round\"/>\n"
              "<ellipse cx=\"101.5\" cy=\"51\" rx=\"5\" ry=\"2.5\" fill=\"#000099\" "
              "stroke=\"#000099\" stroke-width=\"5\"/>\n"
              "</svg>\n");
}

TEST(SvgCanvas, DrawsTheGraphOfAWorkspace)
{
    FitWorkspace ws;
    ws.m_xMin = ws.m_yMin = 0.0;
    ws.m_xMax = ws.m_yMax = ws.m_xRange = ws.m_yRange = 10.0;
    ws.m_points[0] = {5.0, 5.0};
    ws.m_pointCount = 1;
    ws.m_fitDone = 1;
    ws.m_param = {5.0, 1.0, 5.0, 2.0};
    SvgCanvas formula(168, 48), graph(369, 348);
    DrawGraph(ws, formula, graph, GraphVisibility{});
    const std::string doc = graph.Document();

    EXPECT_NE(doc.find("width=\"369\" height=\"348\" viewBox=\"0 0 369 348\""), std::string::npos);
    EXPECT_NE(doc.find("<rect x=\"1\" y=\"1\" width=\"367\" height=\"346\" fill=\"#ffffff\"/>"),
              std::string::npos);
    // The disc around X = Y = 5000: its corners (4950, 5050) and (5050, 4950) land on
    // the pixels (183, 172) and (187, 175), so its centre is at (185.5, 174).
    EXPECT_NE(doc.find("<ellipse cx=\"185.5\" cy=\"174\" "), std::string::npos) << doc;
    EXPECT_NE(doc.find("stroke=\"#ff0000\""), std::string::npos);
    EXPECT_EQ(formula.Document().find("<path"), std::string::npos);
}

}  // namespace
