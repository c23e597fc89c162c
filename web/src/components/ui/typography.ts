// Class strings of headings and paragraphs outside the editor (the editor's
// element renderer uses them too).

export const typographyH1 = "scroll-m-20 pb-4 text-4xl font-bold tracking-tight lg:text-5xl [&:not(:first-child)]:mt-6";
export const typographyH2 =
  "scroll-m-20 pb-2 text-3xl font-semibold tracking-tight first:mt-0 [&:not(:first-child)]:mt-6";
export const typographyH3 = "scroll-m-20 text-2xl font-semibold tracking-tight [&:not(:first-child)]:mt-6";
export const typographyH4 = "scroll-m-20 text-xl font-semibold tracking-tight [&:not(:first-child)]:mt-6";
export const typographyP = "leading-7 [&:not(:first-child)]:mt-6";
