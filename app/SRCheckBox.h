#pragma once
// placeholder: TSRCheckBox
