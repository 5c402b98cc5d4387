#pragma once
// placeholder: THighlightImage and TLinkLabel
